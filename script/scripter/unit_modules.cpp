/*
 * Supplies the form and data module components that unit scripts are built on, and run-time
 * classes that carry the name found in a form file. MakeRuntimeModuleClass registers such a class
 * with a Create constructor, which makes the component and has the scripter load the form file
 * into it. Forms keep their own visible and modal state and leave the real window to replaceable
 * callbacks, guarded by the same lock as the list of released forms. Releasing a form only hides
 * and queues it; ProcessReleasedForms must be called later to delete it.
 */
#include "script/scripter/unit_modules.h"

#include <algorithm>
#include <vector>

#include "platform/class_info_builder.h"
#include "platform/exception_handler.h"
#include "platform/mutex.h"
#include "script/registry.h"
#include "script/scripter/scripter.h"

namespace koralind::script {

namespace {

platform::Mutex& SeamLock() {
    static platform::Mutex lock;
    return lock;
}

TFormWindowSeam& Seam() REQUIRES(SeamLock()) {
    static TFormWindowSeam seam;
    return seam;
}

// Returns a copy so that the callbacks run without SeamLock. A window callback may then call
// Release or SetFormWindowSeam, which take that lock themselves.
TFormWindowSeam CurrentSeam() {
    platform::MutexLock lock(SeamLock());
    return Seam();
}

std::vector<TForm*>& ReleasedForms() REQUIRES(SeamLock()) {
    static std::vector<TForm*> forms;
    return forms;
}

// An exception from the handler goes to the application's handler and stops here, so a failing
// OnCreate does not undo the creation: CreateInstance sees no exception and keeps the instance.
void FireCreate(platform::TObject& sender, const platform::TNotifyEvent& handler) {
    if (!handler) return;
    try {
        handler(&sender);
    } catch (...) {
        platform::ApplicationHandleException(std::current_exception());
    }
}

// Compares the class itself and then each parent by exact name, which also finds ancestors that
// have no C++ type here to cast to.
bool InheritsFromName(const platform::TClassInfo& cls, std::string_view name) {
    for (const platform::TClassInfo* c = &cls; c != nullptr; c = c->Parent()) {
        if (c->Name() == name) return true;
    }
    return false;
}

}  // namespace

const platform::TClassInfo& TDataModule::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TDataModule>("TDataModule",
                                                 &platform::TComponent::StaticClassInfo())
            .Boolean(
                "OldCreateOrder", [](const TDataModule& m) { return m.OldCreateOrder; },
                [](TDataModule& m, bool v) { m.OldCreateOrder = v; })
            .Integer(
                "Left", [](const TDataModule& m) { return m.Left; },
                [](TDataModule& m, std::int32_t v) { m.Left = v; })
            .Integer(
                "Top", [](const TDataModule& m) { return m.Top; },
                [](TDataModule& m, std::int32_t v) { m.Top = v; })
            .Integer(
                "Width", [](const TDataModule& m) { return m.Width; },
                [](TDataModule& m, std::int32_t v) { m.Width = v; })
            .Integer(
                "Height", [](const TDataModule& m) { return m.Height; },
                [](TDataModule& m, std::int32_t v) { m.Height = v; })
            .Event("OnCreate", "TNotifyEvent", &TDataModule::OnCreate)
            .Event("OnDestroy", "TNotifyEvent", &TDataModule::OnDestroy)
            .Build();
    return info;
}

void TDataModule::DoCreate() {
    FireCreate(*this, OnCreate);
}

const platform::TClassInfo& TForm::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TForm>("TForm", &platform::TComponent::StaticClassInfo())
            .String(
                "Caption", [](const TForm& f) { return f.Caption; },
                [](TForm& f, std::string v) { f.Caption = std::move(v); })
            .Integer(
                "Left", [](const TForm& f) { return f.Left; },
                [](TForm& f, std::int32_t v) { f.Left = v; })
            .Integer(
                "Top", [](const TForm& f) { return f.Top; },
                [](TForm& f, std::int32_t v) { f.Top = v; })
            .Integer(
                "Width", [](const TForm& f) { return f.Width; },
                [](TForm& f, std::int32_t v) { f.Width = v; })
            .Integer(
                "Height", [](const TForm& f) { return f.Height; },
                [](TForm& f, std::int32_t v) { f.Height = v; })
            .Integer(
                "ClientWidth", [](const TForm& f) { return f.ClientWidth; },
                [](TForm& f, std::int32_t v) { f.ClientWidth = v; })
            .Integer(
                "ClientHeight", [](const TForm& f) { return f.ClientHeight; },
                [](TForm& f, std::int32_t v) { f.ClientHeight = v; })
            .Object<TFont>("Font", "TFont",
                           [](const TForm& f) { return const_cast<TFont*>(&f.Font); })
            .Integer(
                "Color", [](const TForm& f) { return f.Color; },
                [](TForm& f, std::int32_t v) { f.Color = v; })
            .Integer(
                "PixelsPerInch", [](const TForm& f) { return f.PixelsPerInch; },
                [](TForm& f, std::int32_t v) { f.PixelsPerInch = v; })
            .Integer(
                "TextHeight", [](const TForm& f) { return f.TextHeight; },
                [](TForm& f, std::int32_t v) { f.TextHeight = v; })
            .Boolean(
                "OldCreateOrder", [](const TForm& f) { return f.OldCreateOrder; },
                [](TForm& f, bool v) { f.OldCreateOrder = v; })
            .Boolean("Visible", &TForm::Visible, &TForm::SetVisible)
            .Integer("ModalResult", &TForm::ModalResult, &TForm::SetModalResult)
            .Event("OnCreate", "TNotifyEvent", &TForm::OnCreate)
            .Event("OnDestroy", "TNotifyEvent", &TForm::OnDestroy)
            .Event("OnShow", "TNotifyEvent", &TForm::OnShow)
            .Event("OnClose", "TCloseEvent", &TForm::OnClose)
            .Build();
    return info;
}

void TForm::DoCreate() {
    FireCreate(*this, OnCreate);
}

void TForm::SetVisible(bool visible) {
    if (visible) {
        Show();
    } else {
        Hide();
    }
}

// OnShow fires on each call, also when the form is already visible, and before the window
// callback, so the handler can still adjust the form.
void TForm::Show() {
    visible_ = true;
    if (OnShow) OnShow(this);
    if (TFormWindowSeam seam = CurrentSeam(); seam.Show) seam.Show(*this);
}

void TForm::Hide() {
    visible_ = false;
    if (TFormWindowSeam seam = CurrentSeam(); seam.Hide) seam.Hide(*this);
}

// The result is reset before OnShow, so a value left from an earlier run is not returned, while
// one set by the handler is kept. Without a ShowModal callback the call does not wait: it returns
// modalResult_ directly, which is mrNone unless OnShow changed it.
std::int32_t TForm::ShowModal() {
    modal_ = true;
    modalResult_ = mrNone;
    visible_ = true;
    if (OnShow) OnShow(this);
    TFormWindowSeam seam = CurrentSeam();
    std::int32_t result = seam.ShowModal ? seam.ShowModal(*this) : modalResult_;
    modal_ = false;
    visible_ = false;
    return result;
}

// OnClose may change the action, and caNone keeps the form open. Without a handler the action is
// caHide.
void TForm::Close() {
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) OnClose(this, action);
    if (action == TCloseAction::caNone) return;
    if (modal_) {
        // A modal form only gets a result here, and ShowModal clears the visible state when it
        // returns. A result already chosen is kept: mrNone becomes mrCancel, while any other value
        // stays.
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
        return;
    }
    Hide();
    if (action == TCloseAction::caFree) Release();
}

// The delete is deferred because Release can be called from one of the form's own handlers, which
// still needs the object after the call.
void TForm::Release() {
    // Has to come before the lock is taken, since Hide() takes SeamLock itself through
    // CurrentSeam.
    Hide();
    platform::MutexLock lock(SeamLock());
    // A form released twice is queued once; a second entry would make ProcessReleasedForms delete
    // it twice.
    if (std::find(ReleasedForms().begin(), ReleasedForms().end(), this) == ReleasedForms().end()) {
        ReleasedForms().push_back(this);
    }
}

void SetFormWindowSeam(TFormWindowSeam seam) {
    platform::MutexLock lock(SeamLock());
    Seam() = std::move(seam);
}

// The list is swapped out under the lock and the forms are deleted after it is given up, as
// destructors may run code that takes SeamLock. Forms released during the deletion wait for the
// next call.
void ProcessReleasedForms() {
    std::vector<TForm*> forms;
    {
        platform::MutexLock lock(SeamLock());
        forms.swap(ReleasedForms());
    }
    for (TForm* form : forms) delete form;
}

// Accepts null, which is no form. The name test lets in components that are not a TForm in C++ but
// whose class info descends from "TCustomForm".
bool IsForm(const platform::TComponent* component) {
    return component != nullptr && (dynamic_cast<const TForm*>(component) != nullptr ||
                                    InheritsFromName(component->ClassInfo(), "TCustomForm"));
}

bool IsDataModule(const platform::TComponent* component) {
    return component != nullptr && dynamic_cast<const TDataModule*>(component) != nullptr;
}

// ---- Run-time classes ------------------------------------------------------------------------

TRuntimeModuleClass::TRuntimeModuleClass(const std::string& name, bool isForm,
                                         TQXScripter* scripter)
    : info_(std::make_unique<platform::TClassInfo>(
          name,
          isForm ? &TScriptUnitForm::StaticClassInfo() : &TScriptUnitDataModule::StaticClassInfo(),
          std::vector<platform::TPropInfo>{})),
      isForm_(isForm),
      scripter_(scripter) {}

// Makes the component without reading a form file, which is why LoadModule can use it and do the
// reading itself.
platform::TComponent* TRuntimeModuleClass::NewInstance(platform::TComponent* owner) {
    if (isForm_) return new TScriptUnitForm(owner, this);
    return new TScriptUnitDataModule(owner, this);
}

// The way a script's Create call takes. If loading throws, the instance is deleted here, because
// the caller never gets the pointer. Without a scripter the component is returned as constructed.
platform::TComponent* TRuntimeModuleClass::CreateInstance(platform::TComponent* owner) {
    platform::TComponent* instance = NewInstance(owner);
    if (scripter_ != nullptr) {
        try {
            scripter_->LoadUnitFormInstance(*instance);
        } catch (...) {
            delete instance;
            throw;
        }
    }
    return instance;
}

TRuntimeModuleClass& MakeRuntimeModuleClass(const std::string& name, bool isForm,
                                            TQXScripter* scripter) {
    // The list owns the classes and nothing here removes them, because the registry keeps pointers
    // to their class info. Holding them by unique_ptr keeps those addresses fixed when the vector
    // grows. A name used again gets a new class and does not reuse the earlier one.
    static platform::Mutex lock;
    static std::vector<std::unique_ptr<TRuntimeModuleClass>> classes GUARDED_BY(lock);
    TRuntimeModuleClass* made = nullptr;
    {
        platform::MutexLock guard(lock);
        classes.push_back(std::make_unique<TRuntimeModuleClass>(name, isForm, scripter));
        made = classes.back().get();
    }
    // Registration happens after the guard is gone, so this lock is not held while the registry
    // does its work.
    RegisterClassList({&made->Info()});
    RegisterProc(
        &made->Info(), "Create", TMethodKind::mtConstructor,
        [made](const platform::TClassInfo&, platform::TComponent* owner) -> platform::TComponent* {
            return made->CreateInstance(owner);
        });
    return *made;
}

const platform::TClassInfo& TScriptUnitDataModule::StaticClassInfo() {
    static const platform::TClassInfo info("TScriptUnitDataModule", &TDataModule::StaticClassInfo(),
                                           {});
    return info;
}

// Unhooks while the TForm part and its components still exist; after this destructor body the base
// classes begin to go. GetScripter may give null, and then there is nothing to unhook from.
TScriptUnitForm::~TScriptUnitForm() {
    if (TQXScripter* scripter = GetScripter()) scripter->UnhookUnitModule(*this);
}

const platform::TClassInfo& TScriptUnitForm::StaticClassInfo() {
    static const platform::TClassInfo info("TScriptUnitForm", &TForm::StaticClassInfo(), {});
    return info;
}

}  // namespace koralind::script
