#pragma once

#include <memory>
#include <string>

#include "platform/persistent.h"
#include "script/dispatch_ref.h"
#include "script/object_bridge.h"
#include "script/registry.h"

namespace koralind::script {

// Records travel to scripts by copy: a record wrapper holds one copy and publishes one property
// per field, so scripts reach the fields through the published-property path. Its dispatch owns
// it: the wrapper and its copy live exactly as long as scripts hold the dispatch. The dispatch is
// in no live-wrapper list, so it never stands for a native object (VarToObject gives null).
class TQXRecordWrapper : public platform::TPersistent {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The address of the record copy.
    virtual void* GetRecordPtr() = 0;

    // A new wrapper of class W (its record zeroed) and its dispatch, the only reference to it.
    template <typename W>
    static IDispatchRef Create() {
        return MakeOwningWrapper(std::make_unique<W>());
    }
};

// A record wrapper over a copy of R, zeroed at creation.
template <typename R>
class TRecordWrapperOf : public TQXRecordWrapper {
public:
    TRecordWrapperOf() = default;
    explicit TRecordWrapperOf(const R& record) : record_(record) {}

    void* GetRecordPtr() override { return &record_; }
    R& Record() { return record_; }
    const R& Record() const { return record_; }

private:
    R record_{};
};

// The record wrapper behind a dispatch; null for any other dispatch (and for null).
TQXRecordWrapper* RecordWrapperOf(const IDispatch* dispatch);

// A copy of record in a new wrapper of class W (derived from TRecordWrapperOf<R>), as a record
// result or a record-typed property read answers it.
template <typename W, typename R>
IDispatchRef MakeRecordDispatch(const R& record) {
    auto wrapper = std::make_unique<W>();
    wrapper->Record() = record;
    return MakeOwningWrapper(std::move(wrapper));
}

// The global routine named after a record type that answers a new, zeroed record of wrapper
// class W; null when a global routine of that name exists.
template <typename W>
TMethodInfo* RegisterRWProc(const std::string& name) {
    return RegisterRWProc(name, [] { return TQXRecordWrapper::Create<W>(); });
}

}  // namespace koralind::script
