/*
 * Keeps two process-wide tables behind one mutex: the element names of set types, and the
 * properties that classes define for form files beside their published ones. Set elements become a
 * 32-bit mask by their place in the registered name list, or by registered constants when the type
 * has no list; the way back needs the list. Defined properties are looked up along the class's
 * ancestors and handed out as pointers into the table, usable after the lock is released.
 */
#include "script/scripter/form_values.h"

#include <map>
#include <memory>

#include "platform/mutex.h"
#include "platform/text_compare.h"
#include "platform/variant_convert.h"
#include "script/name_compare.h"
#include "script/registry.h"
#include "script/script_error.h"

namespace koralind::script {
namespace {

platform::Mutex& TablesLock() {
    static platform::Mutex lock;
    return lock;
}

std::map<std::string, std::vector<std::string>, NameLess>& SetTypes() REQUIRES(TablesLock()) {
    static std::map<std::string, std::vector<std::string>, NameLess> types;
    return types;
}

// Entries are never removed, so the pointers handed out stay valid.
std::map<const platform::TClassInfo*, std::vector<std::unique_ptr<TDefinedProperty>>>&
DefinedTable() REQUIRES(TablesLock()) {
    static std::map<const platform::TClassInfo*, std::vector<std::unique_ptr<TDefinedProperty>>>
        table;
    return table;
}

[[noreturn]] void InvalidValue() {
    throw EScriptError("Invalid property value");
}

int Ordinal(const std::vector<std::string>* names, const std::string& element) {
    // A null names means that the set type has no registered list, and the element's own constant
    // gives the ordinal. With a list, an element missing from it is an error and the constants are
    // not tried.
    if (names != nullptr) {
        for (std::size_t i = 0; i < names->size(); ++i) {
            if (platform::SameText((*names)[i], element)) return static_cast<int>(i);
        }
        InvalidValue();
    }
    if (!IsConstRegistered(element)) InvalidValue();
    platform::Variant value;
    GetRegisteredConst(element, value);
    return platform::VarToInteger(value);
}

}  // namespace

void RegisterFormSetType(const std::string& typeName, std::vector<std::string> elementNames) {
    platform::MutexLock lock(TablesLock());
    SetTypes()[typeName] = std::move(elementNames);
}

std::uint32_t FormSetBits(const std::string& typeName, const std::vector<std::string>& elements) {
    std::vector<std::string> names;
    bool known = false;
    {
        // The names are copied out, so the registry is asked for constants without this lock held.
        platform::MutexLock lock(TablesLock());
        auto found = SetTypes().find(typeName);
        if (found != SetTypes().end()) {
            names = found->second;
            known = true;
        }
    }
    std::uint32_t bits = 0;
    for (const std::string& element : elements) {
        const int ordinal = Ordinal(known ? &names : nullptr, element);
        // Guards the shift below, which is undefined for a negative count or one of 32 and more.
        if (ordinal < 0 || ordinal >= 32) InvalidValue();
        bits |= 1u << ordinal;
    }
    return bits;
}

std::vector<std::string> FormSetElements(const std::string& typeName, std::uint32_t bits) {
    std::vector<std::string> names;
    {
        platform::MutexLock lock(TablesLock());
        auto found = SetTypes().find(typeName);
        // Constants can't help here, as they lead from a name to a number and not back.
        if (found == SetTypes().end()) {
            throw EScriptError("No element names for set type " + typeName);
        }
        names = found->second;
    }
    std::vector<std::string> elements;
    // Bits beyond the last name are dropped: with three names, the mask 9 (bits 0 and 3) gives the
    // first name alone.
    for (std::size_t i = 0; i < names.size() && i < 32; ++i) {
        if (bits & (1u << i)) elements.push_back(names[i]);
    }
    return elements;
}

void RegisterDefinedProperty(const platform::TClassInfo& cls, TDefinedProperty property) {
    platform::MutexLock lock(TablesLock());
    auto& properties = DefinedTable()[&cls];
    // A definition of the same name is replaced in place, so pointers already handed out then show
    // the new one.
    for (auto& existing : properties) {
        if (platform::SameText(existing->Name, property.Name)) {
            *existing = std::move(property);
            return;
        }
    }
    properties.push_back(std::make_unique<TDefinedProperty>(std::move(property)));
}

const TDefinedProperty* FindDefinedProperty(const platform::TClassInfo& cls,
                                            std::string_view name) {
    platform::MutexLock lock(TablesLock());
    // Starts at the class itself, so its own definition hides one of the same name in an ancestor.
    for (const platform::TClassInfo* c = &cls; c != nullptr; c = c->Parent()) {
        auto found = DefinedTable().find(c);
        if (found == DefinedTable().end()) continue;
        for (const auto& property : found->second) {
            if (platform::SameText(property->Name, name)) return property.get();
        }
    }
    return nullptr;
}

std::vector<const TDefinedProperty*> DefinedProperties(const platform::TClassInfo& cls) {
    std::vector<const platform::TClassInfo*> lineage;
    for (const platform::TClassInfo* c = &cls; c != nullptr; c = c->Parent()) lineage.push_back(c);
    std::vector<const TDefinedProperty*> properties;
    platform::MutexLock lock(TablesLock());
    // Goes from the oldest ancestor down to cls; a name defined at two levels is listed twice.
    for (auto c = lineage.rbegin(); c != lineage.rend(); ++c) {
        auto found = DefinedTable().find(*c);
        if (found == DefinedTable().end()) continue;
        for (const auto& property : found->second) properties.push_back(property.get());
    }
    return properties;
}

}  // namespace koralind::script
