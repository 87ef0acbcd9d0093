#pragma once

#include <QAction>
#include <string>
#include <vector>

#include "platform/component.h"

namespace koralind::app {

// The main window's commands (ActionList1): every command group adds its actions here under
// their object names, so menus, tool bars, scripts and tests find a command by name.
class TActionList : public platform::TComponent {
public:
    explicit TActionList(platform::TComponent* owner) : TComponent(owner) {}

    void Add(QAction* action) { actions_.push_back(action); }
    // The action of that object name, or null.
    QAction* Find(const std::string& name) const {
        for (QAction* action : actions_) {
            if (action->objectName().toStdString() == name) return action;
        }
        return nullptr;
    }
    const std::vector<QAction*>& Actions() const { return actions_; }

private:
    std::vector<QAction*> actions_;
};

// A command of a group: an action named name with its menu caption and shortcut, a child of the
// group, listed in actions.
inline QAction* NewAction(QObject& group, TActionList& actions, const char* name,
                          const char* caption, const QKeySequence& shortcut = {}) {
    auto* action = new QAction(QString::fromUtf8(caption), &group);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    actions.Add(action);
    return action;
}

}  // namespace koralind::app
