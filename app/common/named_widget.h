#pragma once

#include <QWidget>
#include <string>

#include "collection/controls/common/control.h"

namespace koralind::app {

// A Qt widget of the main window that scripts reach by name: the widget is also a component owned
// by the window, under that name (which is also the widget's object name).
template <class QtWidget>
class TNamedWidget : public QtWidget, public collection::TControl {
public:
    TNamedWidget(platform::TComponent* owner, const std::string& name, QWidget* parent = nullptr)
        : QtWidget(parent), TControl(owner, static_cast<QWidget&>(*this)) {
        SetName(name);
    }
};

}  // namespace koralind::app
