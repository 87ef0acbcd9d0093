#pragma once

#include <string>

#include "platform/component.h"

namespace koralind::script {

class TQXScripter;

// An action whose execution and update run script routines of a scripter. Each routine gets the
// action itself as its one argument. Without a scripter or routine the action's own OnExecute and
// OnUpdate handlers run, as for any action.
class TQXScriptAction : public platform::TComponent {
public:
    explicit TQXScriptAction(platform::TComponent* owner) : TComponent(owner) {}
    ~TQXScriptAction() override;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TQXScripter* Scripter() const { return scripter_; }
    void SetScripter(TQXScripter* scripter);
    std::string ExecuteMethod;
    std::string UpdateMethod;
    platform::TNotifyEvent OnExecute;
    platform::TNotifyEvent OnUpdate;

    // Whether something handled the execution, respectively the update.
    bool Execute();
    bool Update();

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
    void CallRoutine(const std::string& name);
    TQXScripter* scripter_ = nullptr;
};

}  // namespace koralind::script
