#include "script/scripter/script_action.h"

#include "platform/class_info_builder.h"
#include "script/object_bridge.h"
#include "script/scripter/scripter.h"

namespace koralind::script {

TQXScriptAction::~TQXScriptAction() {
    SetScripter(nullptr);
}

const platform::TClassInfo& TQXScriptAction::StaticClassInfo() {
    using A = TQXScriptAction;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<A>("TQXScriptAction", &platform::TComponent::StaticClassInfo())
            .Object<TQXScripter>("Scripter", "TQXScripter", &A::Scripter, &A::SetScripter)
            .String(
                "ExecuteMethod", [](const A& a) { return a.ExecuteMethod; },
                [](A& a, std::string v) { a.ExecuteMethod = std::move(v); })
            .String(
                "UpdateMethod", [](const A& a) { return a.UpdateMethod; },
                [](A& a, std::string v) { a.UpdateMethod = std::move(v); })
            .Event("OnExecute", "TNotifyEvent", &A::OnExecute)
            .Event("OnUpdate", "TNotifyEvent", &A::OnUpdate)
            .Build();
    return info;
}

void TQXScriptAction::SetScripter(TQXScripter* scripter) {
    if (scripter == scripter_) return;
    if (scripter_ != nullptr) RemoveFreeNotification(scripter_);
    scripter_ = scripter;
    if (scripter_ != nullptr) FreeNotification(scripter_);
}

void TQXScriptAction::Notification(platform::TComponent* component,
                                   platform::TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == platform::TOperation::opRemove && component == scripter_) scripter_ = nullptr;
}

void TQXScriptAction::CallRoutine(const std::string& name) {
    platform::Variant args[] = {VarFromObject(this)};
    platform::Variant result;
    scripter_->DispatchMethod(name, args, result);
}

bool TQXScriptAction::Execute() {
    if (scripter_ != nullptr && !ExecuteMethod.empty()) {
        CallRoutine(ExecuteMethod);
        return true;
    }
    if (!OnExecute) return false;
    OnExecute(this);
    return true;
}

bool TQXScriptAction::Update() {
    if (scripter_ != nullptr && (!UpdateMethod.empty() || !ExecuteMethod.empty())) {
        CallRoutine(UpdateMethod);
        return true;
    }
    if (!OnUpdate) return false;
    OnUpdate(this);
    return true;
}

}  // namespace koralind::script
