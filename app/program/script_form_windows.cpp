/*
 * Backs the window calls of script forms with Qt dialogs. The constructor installs three handlers,
 * for show, hide and modal show, and each gets its dialog from TWindows, which makes one per form
 * on first use and drops it when the form goes.
 */
#include "app/program/script_form_windows.h"

#include <QAbstractEventDispatcher>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>

#include "script/scripter/unit_modules.h"

namespace koralind::app {

// The dialog of each script form shown so far. A form's window goes with the form: the registry
// asks for the form's free notification.
class TScriptFormWindows::TWindows : public platform::TComponent {
public:
    explicit TWindows(QWidget* mainWindow) : TComponent(nullptr), mainWindow_(mainWindow) {}
    // Withdraws from each form still alive, so that none notifies a registry that is gone.
    ~TWindows() override {
        for (auto& [form, window] : windows_) {
            form->RemoveFreeNotification(this);
            delete window.data();
        }
    }

    // The pointer is null for a new form and also when Qt has already deleted the dialog; both get
    // a new one. Caption and size are applied again on every call, but a width or height of 0
    // leaves the size alone.
    QDialog& WindowOf(script::TForm& form) {
        QPointer<QDialog>& window = windows_[&form];
        if (window.isNull()) {
            window = new QDialog(mainWindow_);
            form.FreeNotification(this);
        }
        window->setWindowTitle(QString::fromStdString(form.Caption));
        if (form.Width > 0 && form.Height > 0) window->resize(form.Width, form.Height);
        return *window;
    }

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation != platform::TOperation::opRemove) return;
        // The form is being destroyed: it is looked up as the component it still is.
        const auto found = windows_.find(component);
        if (found == windows_.end()) return;
        delete found->second.data();
        windows_.erase(found);
    }

private:
    QWidget* mainWindow_;
    std::map<platform::TComponent*, QPointer<QDialog>> windows_;
};

TScriptFormWindows::TScriptFormWindows(QWidget* mainWindow)
    : QObject(mainWindow), windows_(new TWindows(mainWindow)) {
    script::SetFormWindowSeam({
        [this](script::TForm& form) { windows_->WindowOf(form).show(); },
        [this](script::TForm& form) { windows_->WindowOf(form).hide(); },
        [this](script::TForm& form) {
            const int result = windows_->WindowOf(form).exec();
            // A result set by the script wins. Otherwise a dialog closed from its title bar, which
            // Qt reports as rejected, gives mrCancel.
            return form.ModalResult() != script::mrNone
                       ? form.ModalResult()
                       : (result == QDialog::Accepted ? script::mrOk : script::mrCancel);
        },
    });
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [] { script::ProcessReleasedForms(); });
}

TScriptFormWindows::~TScriptFormWindows() {
    // The handlers use windows_, so they are taken out before it is deleted.
    script::SetFormWindowSeam({});
    delete windows_;
}

}  // namespace koralind::app
