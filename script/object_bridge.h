#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/class_info.h"
#include "platform/mutex.h"
#include "platform/object.h"
#include "platform/variant.h"
#include "script/dispatch_ref.h"
#include "script/method_info.h"
#include "script/script_error.h"

namespace koralind::script {

class TQXCompWrapper;
using TQXCompWrapperRef = std::shared_ptr<TQXCompWrapper>;

// The script engine's global lock: one process-wide recursive lock guarding the live-wrapper
// lists, the live scripters and the other shared lists of the engine. Held while a wrapper is
// found, made or destroyed; name resolution and calls run without it.
platform::RecursiveMutex& ScriptGlobalLock();
using TScriptGlobalLockGuard = platform::MutexLock<platform::RecursiveMutex>;

// A list of live wrappers: the main list, the shared list, or a scripter's own list of the
// wrappers it handed out. A wrapper leaves every list it is in when it is destroyed; a list that
// goes first leaves its wrappers. All operations take the global lock.
class TWrapperList {
public:
    TWrapperList() = default;
    ~TWrapperList();
    TWrapperList(const TWrapperList&) = delete;
    TWrapperList& operator=(const TWrapperList&) = delete;

    void Add(const TQXCompWrapperRef& wrapper);
    void Remove(TQXCompWrapper* wrapper);
    bool Contains(const TQXCompWrapper* wrapper) const;
    // The first live wrapper of that object or class; null when none.
    TQXCompWrapperRef Find(const TInstance& instance) const;
    // The live wrapper whose dispatch is that one; null when none.
    TQXCompWrapperRef FindByDispatch(const IDispatch* dispatch) const;
    TQXCompWrapperRef FindIf(const std::function<bool(const TQXCompWrapper&)>& matches) const;
    std::size_t Count() const;

private:
    friend class TQXCompWrapper;
    std::vector<TQXCompWrapper*> wrappers_ GUARDED_BY(ScriptGlobalLock());
};

TWrapperList& MainWrapperList();
TWrapperList& SharedWrapperList();

// The wrapper without object, kept for the life of the process: the global object.
const TQXCompWrapperRef& NullWrapper();

// The wrapper of an object or class in the shared list (shared) or the main list, else a new one
// joined to list (the main list when null) and, for another list and not shared, to the main list
// too.
TQXCompWrapperRef GetWrapper(const TInstance& instance, TWrapperList* list, bool shared);
// The first wrapper of instance in the shared (or main) list; null when none.
TQXCompWrapperRef FindWrapper(const TInstance& instance, bool shared);
// The dispatch that stands for an object: the null wrapper for none, else its wrapper.
IDispatchRef GetObjectDispatch(platform::TObject* object, TWrapperList* list = nullptr);
IDispatchRef GetInstanceDispatch(const TInstance& instance, TWrapperList* list = nullptr);
// A class-reference wrapper.
IDispatchRef GetClassDispatch(const platform::TClassInfo& classInfo);
// A shared wrapper of object (the scripter gives its module this way).
IDispatchRef GetSharedDispatch(platform::TObject* object);
// The object or class behind one of this program's wrappers; none for null, for a foreign
// dispatch and for a record wrapper's dispatch (which is in no list).
TInstance Disp2Object(const IDispatch* dispatch);

// A new wrapper bound to instance, in no list (the bridge's own factory).
TQXCompWrapperRef MakeWrapper(TInstance instance);

// A wrapper made for a runner: in the main list, with its runner set by the caller.
TQXCompWrapperRef MakeRunnerWrapper();

// Record wrappers: the dispatch owns the object from the start and is in no list.
TQXCompWrapperRef MakeOwningWrapper(std::unique_ptr<platform::TObject> object);
// The object of a dispatch that is one of this program's wrappers, listed or not.
platform::TObject* WrappedObject(const IDispatch* dispatch);

// The thread's current object: the object whose event handler runs on this thread (set by the
// event adapters). Shared wrappers resolve names against it. Cleared when the object is
// destroyed.
platform::TObject* CurrentObject();
void SetCurrentObject(platform::TObject* object);

// Objects as Variants. VarFromObject: null gives Null, else a Dispatch Variant of the object's
// wrapper (made when needed). VarToObject: Null, Empty, a non-dispatch value, a foreign dispatch
// and a class reference give null; a number never becomes an object.
platform::Variant VarFromObject(platform::TObject* object);
platform::Variant VarFromClass(const platform::TClassInfo* classInfo);
platform::Variant VarFromInstance(const TInstance& instance);
platform::TObject* VarToObject(const platform::Variant& value);
// The object as a C; "Parameter type mismatch" when it is of another class.
template <typename C>
C* VarToObject(const platform::Variant& value) {
    platform::TObject* object = VarToObject(value);
    if (object == nullptr) return nullptr;
    C* typed = dynamic_cast<C*>(object);
    if (typed == nullptr) RaiseParamTypeMismatch();
    return typed;
}
// The class of a class-reference wrapper; null otherwise.
const platform::TClassInfo* VarToClass(const platform::Variant& value);
TInstance VarToInstance(const platform::Variant& value);

// Pointers: a dispatch gives its object, Null, Empty and the number 0 give null, anything else
// "Parameter type mismatch". A pointer becomes its wrapper's dispatch when it is a wrapped
// object, else Null: an address never reaches a script.
void* VarToPointer(const platform::Variant& value);
platform::Variant PointerToVariant(void* pointer);

// Interfaces: a Dispatch Variant of it (a null reference is "Nothing"); back through
// by-reference Variants, null for anything that holds no dispatch.
platform::Variant VarFromInterface(const IDispatchRef& dispatch);
IDispatchRef VarToInterface(const platform::Variant& value);
inline IDispatchRef QXVarToInterface(const platform::Variant& value) {
    return VarToInterface(value);
}

}  // namespace koralind::script
