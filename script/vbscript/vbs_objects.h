#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/dispatch.h"
#include "script/vbscript/vbs_ast.h"
#include "script/vbscript/vbs_script_objects.h"

namespace koralind::script::vbscript {

class Interpreter;

// Keeps the object a Variant holds alive while one of its members runs, even when the member
// overwrites the Variant.
struct VariantObjectHold {
    explicit VariantObjectHold(const platform::Variant& value)
        : object(platform::GetRefVariant(value).ObjectValue()) {}
    platform::VariantObjectRef object;
};

// An object of a script class. Its member ids are the member's place in the class plus one; the
// default member answers id 0 too. Seen from outside only public members exist. While the
// interpreter lives, the last reference going away runs Class_Terminate.
class ClassInstance final : public IDispatch,
                            public ValueHolder,
                            public std::enable_shared_from_this<ClassInstance> {
public:
    ClassInstance(Interpreter& interpreter, const ClassDecl& decl);
    ~ClassInstance() override;

    const ClassDecl& Decl() const { return decl_; }
    const Interpreter& Owner() const { return interpreter_; }
    // The member's place in the class, or -1; private members only when asked for.
    int FindMember(const std::string& key, bool includePrivate) const;
    std::vector<platform::Variant>& Fields() { return fields_; }

    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) override;
    HRESULT Invoke(DispId id, std::uint16_t flags, std::span<platform::Variant> args,
                   platform::Variant* result, ExcepInfo* excepInfo) override;
    bool GetDefaultValue(platform::Variant& value) override;

    void ForEachValue(const std::function<void(const platform::Variant&)>& visit) const override;
    void TakeValues(std::vector<platform::Variant>& values) override;

private:
    Interpreter& interpreter_;
    std::weak_ptr<Interpreter> owner_;
    const ClassDecl& decl_;
    std::vector<platform::Variant> fields_;
};

// The script's global namespace as the host sees it: its routines (called with
// DISPATCH_METHOD) and its global variables (read and written as properties).
class ScriptDispatch : public IDispatch {
public:
    explicit ScriptDispatch(Interpreter& interpreter);

    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) override;
    HRESULT Invoke(DispId id, std::uint16_t flags, std::span<platform::Variant> args,
                   platform::Variant* result, ExcepInfo* excepInfo) override;

private:
    Interpreter& interpreter_;
    std::weak_ptr<Interpreter> owner_;
    std::vector<std::string> keys_;  // id - 1 → name key; ids stay once given
    std::unordered_map<std::string, DispId> ids_;
};

// What GetRef gives: a global routine as an object whose default member calls it, so that a host
// can keep it as an event handler.
class RoutineRef : public IDispatch {
public:
    RoutineRef(Interpreter& interpreter, std::string key);

    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) override;
    HRESULT Invoke(DispId id, std::uint16_t flags, std::span<platform::Variant> args,
                   platform::Variant* result, ExcepInfo* excepInfo) override;

private:
    Interpreter& interpreter_;
    std::weak_ptr<Interpreter> owner_;
    std::string key_;
};

// The Err object: Number (the default), Description, Source, HelpFile, HelpContext, Clear,
// Raise.
class ErrObject : public IDispatch {
public:
    explicit ErrObject(Interpreter& interpreter);

    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) override;
    HRESULT Invoke(DispId id, std::uint16_t flags, std::span<platform::Variant> args,
                   platform::Variant* result, ExcepInfo* excepInfo) override;
    bool GetDefaultValue(platform::Variant& value) override;

private:
    HRESULT Raise(std::span<platform::Variant> args, ExcepInfo* excepInfo);

    Interpreter& interpreter_;
    std::weak_ptr<Interpreter> owner_;
};

}  // namespace koralind::script::vbscript
