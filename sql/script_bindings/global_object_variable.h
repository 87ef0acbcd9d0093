#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/free_notification.h"
#include "platform/mutex.h"
#include "platform/object.h"
#include "platform/variant.h"
#include "script/object_bridge.h"
#include "script/registry.h"
#include "script/script_error.h"

namespace koralind::sql::script_bindings {

// A global variable of the scripts that stands for an object of class C: until a script assigns
// it, the program's own object (which may be made anew, as the default session is after the
// sessions were freed); after an assignment, the object assigned, or nil. An assigned object is
// watched: once destroyed, the variable reads nil instead of a freed object.
template <typename C>
class TGlobalObjectVariable {
public:
    explicit TGlobalObjectVariable(std::function<C*()> fallback)
        : watch_(std::make_shared<TWatch>(std::move(fallback))) {}

    script::TVarInfo* Register(const std::string& name) {
        std::shared_ptr<TWatch> watch = watch_;
        return script::RegisterVar(
            name,
            [watch](const script::TInstance&, script::TArgs params, platform::Variant& result) {
                C* object = watch->Current();
                if (params.empty()) {
                    result = script::VarFromObject(object);
                } else {
                    ReadDefaultProperty(object, params, result);
                }
            },
            [watch](const script::TInstance&, script::TArgs params) {
                watch->Assign(script::VarToObject<C>(params[0]));
            });
    }

private:
    // A variable written with indices ("Sessions(0)") reads its object's default property, as a
    // plain property of an object with a default property does.
    static void ReadDefaultProperty(C* object, script::TArgs params, platform::Variant& result) {
        const script::TPropertyInfo* property =
            object != nullptr ? script::FindDefaultProperty(
                                    &object->ClassInfo(), static_cast<std::int32_t>(params.size()))
                              : nullptr;
        if (property == nullptr) script::RaiseBadParamCount();
        property->Read(script::TInstance::Of(object), params, result);
    }

    class TWatch : public platform::TFreeNotifyTarget, public std::enable_shared_from_this<TWatch> {
    public:
        explicit TWatch(std::function<C*()> fallback) : fallback_(std::move(fallback)) {}

        C* Current() {
            platform::MutexLock guard(lock_);
            if (assigned_) return object_;
            guard.Unlock();
            return fallback_();
        }

        void Assign(C* object) {
            platform::MutexLock guard(lock_);
            if (object_ != nullptr) platform::TFreeNotifications::Remove(*object_, this);
            assigned_ = true;
            object_ = object;
            if (object_ != nullptr)
                platform::TFreeNotifications::Add(*object_, this->weak_from_this());
        }

        void ObjectFreed(platform::TObject* object) override {
            platform::MutexLock guard(lock_);
            if (object == object_) object_ = nullptr;
        }

    private:
        std::function<C*()> fallback_;
        platform::Mutex lock_;
        bool assigned_ GUARDED_BY(lock_) = false;
        C* object_ GUARDED_BY(lock_) = nullptr;
    };

    std::shared_ptr<TWatch> watch_;
};

}  // namespace koralind::sql::script_bindings
