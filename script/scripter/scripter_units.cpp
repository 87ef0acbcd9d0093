// Script units: the scripters of the units a script uses, shared by file, and the modules made
// from the form files beside unit scripts.

#include <algorithm>
#include <map>

#include "platform/mutex.h"
#include "platform/text_compare.h"
#include "script/name_compare.h"
#include "script/runner_classes.h"
#include "script/scripter/form_reader.h"
#include "script/scripter/live_scripters.h"
#include "script/scripter/run_info.h"
#include "script/scripter/script_files.h"
#include "script/scripter/scripter.h"
#include "script/scripter/unit_modules.h"

namespace koralind::script {

using platform::TComponent;

namespace {

// Keeps a unit's two items apart: for the file "Main.pas" the script's dispatch is added as "Main"
// and the runner's wrapper as "Main_____".
constexpr std::string_view kRunnerItemSuffix = "_____";

platform::Mutex& DesignerLock() {
    static platform::Mutex lock;
    return lock;
}

// Keys are extensions without the dot, ordered by NameLess. The map is built on first use, so a
// designer can be registered during static initialization of another file.
std::map<std::string, TCodeDesignerFactory, NameLess>& Designers() REQUIRES(DesignerLock()) {
    static std::map<std::string, TCodeDesignerFactory, NameLess> designers = {
        {"pas", [] { return std::make_unique<tokenizer::TDelphiCodeDesigner>(); }},
        {"vbs", [] { return std::make_unique<tokenizer::TVbsCodeDesigner>(); }},
        {"js", [] { return std::make_unique<tokenizer::TJsCodeDesigner>(); }},
        {"pl", [] { return std::make_unique<tokenizer::TPerlCodeDesigner>(); }},
        {"py", [] { return std::make_unique<tokenizer::TPythonCodeDesigner>(); }},
    };
    return designers;
}

// Gives null for an extension nobody registered. The factory runs with DesignerLock held, so it
// must not call RegisterCodeDesigner or MakeCodeDesigner, which take the same lock.
std::unique_ptr<tokenizer::TCodeDesigner> MakeDesigner(const std::string& extension) {
    platform::MutexLock lock(DesignerLock());
    auto found = Designers().find(extension);
    return found != Designers().end() ? found->second() : nullptr;
}

// The unit's item name: the script file's name without folder, cut before its first "."; a
// unit without file is named by its identity.
std::string UnitItemName(const TQXScripter& unit) {
    const std::string& file = unit.ScriptFile();
    if (file.empty()) return std::to_string(reinterpret_cast<std::uintptr_t>(&unit));
    std::size_t slash = file.find_last_of("/\\");
    std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
    // A name without "." makes find return npos, and substr then keeps it whole.
    // "src/Main.form.pas" becomes "Main.form.pas" and then "Main".
    return name.substr(0, name.find('.'));
}

}  // namespace

// An extension that is already present has its factory replaced, so the built-in designers can be
// overridden too.
void RegisterCodeDesigner(const std::string& extension, TCodeDesignerFactory factory) {
    platform::MutexLock lock(DesignerLock());
    Designers()[extension] = std::move(factory);
}

std::unique_ptr<tokenizer::TCodeDesigner> MakeCodeDesigner(const std::string& extension) {
    return MakeDesigner(extension);
}

// ---- Used units ----------------------------------------------------------------------------

void TQXScripter::LoadUsedUnits() {
    // Makes repeated calls free of effect. The flag is set at the end even when a failed unit
    // broke off the loop, so the remaining units are not tried again while it stays set.
    if (usedUnitsLoaded_) return;
    // With a compiled image being loaded, usedUnitNames_ already holds the list from the stream
    // and must not be cleared or rebuilt from the script text.
    if (compiledImage_ == nullptr) {
        usedUnitNames_.clear();
        std::string extension;
        // A set language with a registered runner decides the extension; otherwise the script
        // file's own extension does. An extension without a designer leaves the list of used units
        // empty.
        if (const TScriptRunnerClass* runner = FindRunnerByLanguage(language_);
            runner != nullptr && !language_.empty()) {
            extension = runner->Extension;
        } else {
            extension = ExtensionWithoutDots(scriptFile_);
        }
        if (auto designer = MakeDesigner(extension)) {
            auto* lines = dynamic_cast<tokenizer::TStringsCodeDesigner*>(designer.get());
            // The designer gets a pointer to script_, not a copy, which is fine because it lives
            // only inside this block.
            if (lines != nullptr) lines->SetLines(&script_);
            designer->GetUsedUnits(usedUnitNames_, true);
            std::vector<std::string> implementation;
            designer->GetUsedUnits(implementation, false);
            // The second list is merged behind the first without repeating names: A, B followed by
            // B, C gives A, B, C. A repeated name would make UseUnit run twice for one unit.
            for (const std::string& name : implementation) {
                bool present =
                    std::any_of(usedUnitNames_.begin(), usedUnitNames_.end(),
                                [&](const std::string& n) { return platform::SameText(n, name); });
                if (!present) usedUnitNames_.push_back(name);
            }
        }
    }
    // Iterates over a copy because UseUnit calls event handlers and runs unit scripts, and a
    // change to usedUnitNames_ from there would invalidate the iterators.
    std::vector<std::string> names = usedUnitNames_;
    for (const std::string& name : names) {
        if (runFailed_) break;
        UseUnit(name);
    }
    usedUnitsLoaded_ = true;
}

// Asks three sources in turn: the event handler, the units in objectList_, then the files in the
// script's own folder. For the script "src/main.pas" and the unit "Utils" the last step tries
// "src/Utils" and then "src/Utils.pas". On false, fileName may hold the last name tried, so
// callers must look at the result first.
bool TQXScripter::GetUnitFileName(const std::string& unitName, std::string& filerID,
                                  std::string& fileName) {
    bool processed = false;
    if (OnGetUnitFileName) OnGetUnitFileName(this, unitName, filerID, fileName, processed);
    if (!processed) {
        for (const TUnitObject& unit : objectList_) {
            if (platform::SameText(ExtractFileNameOnly(unit.FileName), unitName)) {
                filerID = unit.FilerID;
                fileName = unit.FileName;
                processed = true;
                break;
            }
        }
    }
    if (!processed) {
        std::string folder = ExtractFileFolder(scriptFile_);
        fileName = folder.empty() ? unitName : folder + "/" + unitName;
        processed = ScriptFileExists(filerID, fileName);
        if (!processed) {
            std::string extension = ExtensionWithoutDots(scriptFile_);
            fileName = ChangeFileExtension(fileName, extension.empty() ? "" : "." + extension);
            processed = ScriptFileExists(filerID, fileName);
        }
    }
    return processed;
}

// Finds or makes the scripter for one unit and adds its items to this script. A name that resolves
// to no file is passed over without an error.
void TQXScripter::UseUnit(const std::string& unitName) {
    TQXScripter* unit = nullptr;
    if (OnGetUnitScripter) OnGetUnitScripter(this, unitName, unit);
    if (unit != nullptr) {
        // A scripter supplied by the handler stays under the handler's control: no reference is
        // taken and no entry is made in usedUnits_, so ReleaseUsedUnits neither releases it nor
        // removes its items.
        AddUnitItems(*unit, nullptr);
        return;
    }
    std::string filerID = filerID_;
    std::string fileName = unitName;
    if (!GetUnitFileName(unitName, filerID, fileName)) return;
    // The lookup goes by filer, file and project, so scripters that use the same unit file share
    // one running instance, each with its own reference.
    unit = FindUnitScripter(filerID, fileName, project_);
    if (unit != nullptr) {
        unit->AddRef();
    } else {
        // The hooks, object list and project are passed on before Run(), since the unit may itself
        // load further units and resolve their names through them. The unique_ptr frees the new
        // scripter if Run() throws.
        auto made = std::make_unique<TQXScripter>(nullptr);
        made->SetHookAllEvents(hookAllEvents_);
        made->SetScriptFile(fileName);
        made->SetFilerID(filerID);
        made->BeforeCallHook = BeforeCallHook;
        made->BeforeRunnerCallHook = BeforeRunnerCallHook;
        made->ObjectList() = objectList_;
        made->SetProject(project_);
        made->Run();
        unit = made.release();
    }
    FreeNotification(unit);
    usedUnits_.push_back({unit, {}});
    // The entry pointer is used only during this call; a later push_back to usedUnits_ may move
    // the entries.
    AddUnitItems(*unit, &usedUnits_.back());
}

void TQXScripter::AddUnitItems(TQXScripter& unit, TUsedUnit* entry) {
    // A failed unit makes this scripter count as failed as well, which also ends the loop in
    // LoadUsedUnits.
    if (unit.RunFailed()) {
        runFailed_ = true;
        return;
    }
    if (unit.runInfo_ == nullptr) unit.Run();
    if (unit.runInfo_ == nullptr) return;
    // An empty dispatch is skipped together with its name, so ItemNames lists just the items that
    // RemoveUnitItems has to take away again.
    auto add = [&](const std::string& name, bool globalMembers, IDispatchRef dispatch) {
        if (!dispatch) return;
        AddItem(name, globalMembers, std::move(dispatch));
        if (entry != nullptr) entry->ItemNames.push_back(name);
    };
    if (TComponent* module = unit.Module(); module != nullptr && !module->Name().empty()) {
        // The module is added without global members, so a script reaches its members through the
        // module's name; the two items below do expose theirs globally.
        add(module->Name(), false, GetObjectDispatch(module, &wrappers_));
    }
    std::string name = UnitItemName(unit);
    TScriptRunner& runner = *unit.runInfo_->Runner;
    add(name, true, runner.GetScriptDispatch());
    add(name + std::string(kRunnerItemSuffix), true, runner.Wrapper());
}

void TQXScripter::RemoveUnitItems(const TUsedUnit& unit) {
    for (const std::string& name : unit.ItemNames) RemoveItem(name);
}

// The name is resolved again with GetUnitFileName, so it must still lead to the same filer and
// file as when the unit was loaded. Otherwise no entry matches and nothing is unloaded.
void TQXScripter::UnloadUnit(const std::string& unitName) {
    std::string filerID = filerID_;
    std::string fileName = unitName;
    if (!GetUnitFileName(unitName, filerID, fileName)) return;
    TQXScripter* unit = FindUnitScripter(filerID, fileName, project_);
    auto entry = std::find_if(usedUnits_.begin(), usedUnits_.end(),
                              [&](const TUsedUnit& u) { return u.Scripter == unit; });
    if (unit == nullptr || entry == usedUnits_.end()) return;
    // The entry is moved out and erased first, so usedUnits_ no longer refers to the unit when
    // Release() gives up the reference. After that call the unit must not be touched.
    TUsedUnit gone = std::move(*entry);
    usedUnits_.erase(entry);
    RemoveUnitItems(gone);
    RemoveFreeNotification(unit);
    unit->Release();
}

void TQXScripter::ReleaseUsedUnits() {
    // The list is emptied before the first Release(), so code that runs during a release finds no
    // half-released entries in usedUnits_.
    std::vector<TUsedUnit> units = std::move(usedUnits_);
    usedUnits_.clear();
    for (const TUsedUnit& unit : units) {
        RemoveUnitItems(unit);
        RemoveFreeNotification(unit.Scripter);
        unit.Scripter->Release();
    }
}

// ---- Modules from form files ---------------------------------------------------------------

TComponent* TQXScripter::FindModuleByName(std::string_view name) const {
    for (TQXScripter* scripter : LiveScripters()) {
        TComponent* module = scripter->Module();
        if (module == nullptr || !platform::SameText(module->Name(), name)) continue;
        // A scripter without a project is open to everyone; one that has a project is visible only
        // to scripters of that same project.
        if (scripter->Project() != nullptr && scripter->Project() != project_) continue;
        return module;
    }
    return nullptr;
}

// Registers a class named after the form file's header and, unless the handler declines, makes one
// instance of it. The instance has no owner, so it belongs to the caller. Null means that the file
// is missing or that auto-creation was declined.
TComponent* TQXScripter::LoadModule(const std::string& filerID, const std::string& fileName) {
    if (!ScriptFileExists(filerID, fileName)) return nullptr;
    std::string text = ReadScriptFile(filerID, fileName);
    TFormHeader header = ReadFormHeader(text);
    moduleClassName_ = header.ClassName;
    runtimeClass_ = &MakeRuntimeModuleClass(header.ClassName, !header.IsDataModule, this);
    runtimeClasses_.push_back(runtimeClass_);
    bool autoCreate = true;
    if (OnAutoCreateForm) OnAutoCreateForm(this, fileName, moduleClassName_, autoCreate);
    // Recorded before the early return because a script can still create the declined form later,
    // and LoadUnitFormInstance reads the file from these two fields.
    formFile_ = fileName;
    formFilerID_ = filerID;
    if (!autoCreate) return nullptr;
    // NewInstance makes a bare component. CreateInstance would call LoadUnitFormInstance and read
    // the form file a second time. Until release(), the unique_ptr deletes the module if reading
    // or the handler throws.
    std::unique_ptr<TComponent> module(runtimeClass_->NewInstance(nullptr));
    TFormReadOptions options;
    options.FindGlobal = [this](std::string_view name) { return FindModuleByName(name); };
    ReadFormInto(text, *module, options);
    if (OnModuleLoaded) OnModuleLoaded(this, module.get(), header.ClassName);
    return module.release();
}

// Fills an instance that a script made through the registered Create. The order matters: the form
// is read first to give the instance its name and children, then the name and events are connected
// to the runner, and only then does DoCreate fire OnCreate, whose handler may need both.
void TQXScripter::LoadUnitFormInstance(TComponent& instance) {
    if (!formFile_.empty() && ScriptFileExists(formFilerID_, formFile_)) {
        TFormReadOptions options;
        options.FindGlobal = [this](std::string_view name) { return FindModuleByName(name); };
        ReadFormInto(ReadScriptFile(formFilerID_, formFile_), instance, options);
    }
    if (runInfo_ != nullptr) {
        if (!instance.Name().empty()) {
            runInfo_->Runner->AddItem(instance.Name(), true, GetSharedDispatch(&instance));
        }
        if (hookAllEvents_) HookComponentTree(instance, true, RunnerTarget());
        if (auto* form = dynamic_cast<TForm*>(&instance)) {
            form->DoCreate();
        } else if (auto* dataModule = dynamic_cast<TDataModule*>(&instance)) {
            dataModule->DoCreate();
        }
    }
    if (OnModuleLoaded) OnModuleLoaded(this, &instance, moduleClassName_);
    loadedModules_.push_back(&instance);
    FreeNotification(&instance);
}

// Does nothing for an instance that is not in loadedModules_, so it can be called for one whose
// loading broke off or that was already unhooked.
void TQXScripter::UnhookUnitModule(TComponent& instance) {
    auto found = std::find(loadedModules_.begin(), loadedModules_.end(), &instance);
    if (found == loadedModules_.end()) return;
    if (runInfo_ != nullptr) UnhookComponentTree(instance, runInfo_->Runner.get());
    loadedModules_.erase(found);
    RemoveFreeNotification(&instance);
}

// Each call erases one entry from loadedModules_, and that is what ends the loop. Taking the last
// entry undoes the loads in reverse order.
void TQXScripter::UnhookLoadedModules() {
    while (!loadedModules_.empty()) UnhookUnitModule(*loadedModules_.back());
}

}  // namespace koralind::script
