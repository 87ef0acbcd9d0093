#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/class_info.h"
#include "platform/component.h"
#include "script/scripter/form_font.h"

namespace koralind::script {

class TQXScripter;

// The modules a script unit's form file describes. The script engine has no windows: a form here
// is a component with the state and events a form has; showing it goes through the window seam
// (below), which the desktop layer fills. Data modules need no window and work fully.

enum class TCloseAction : std::int32_t { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(platform::TObject* sender, TCloseAction& action)>;

// Modal results as scripts see them.
inline constexpr std::int32_t mrNone = 0;
inline constexpr std::int32_t mrOk = 1;
inline constexpr std::int32_t mrCancel = 2;
inline constexpr std::int32_t mrAbort = 3;

class TDataModule : public platform::TComponent {
public:
    explicit TDataModule(platform::TComponent* owner) : TComponent(owner) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Fires OnCreate; an exception in it goes to the application's exception handler.
    void DoCreate();

    std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    bool OldCreateOrder = false;
    platform::TNotifyEvent OnCreate;
    platform::TNotifyEvent OnDestroy;
};

class TForm : public platform::TComponent {
public:
    explicit TForm(platform::TComponent* owner) : TComponent(owner) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    void DoCreate();
    void Show();
    void Hide();
    // The modal result the window layer answers (without one: the current ModalResult).
    std::int32_t ShowModal();
    // OnClose with caHide preset; caFree releases the form, caNone keeps it open.
    void Close();
    // Destroys the form once the window layer has finished with it (ProcessReleasedForms).
    void Release();

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Modal() const { return modal_; }
    std::int32_t ModalResult() const { return modalResult_; }
    void SetModalResult(std::int32_t result) { modalResult_ = result; }

    std::string Caption;
    std::int32_t Left = 0, Top = 0, Width = 0, Height = 0, ClientWidth = 0, ClientHeight = 0;
    // What form files store of the window's look besides its place.
    TFont Font;
    std::int32_t Color = 0;
    std::int32_t PixelsPerInch = 96;
    std::int32_t TextHeight = 13;
    bool OldCreateOrder = false;
    platform::TNotifyEvent OnCreate;
    platform::TNotifyEvent OnDestroy;
    platform::TNotifyEvent OnShow;
    TCloseEvent OnClose;

private:
    bool visible_ = false;
    bool modal_ = false;
    std::int32_t modalResult_ = mrNone;
};

// What the desktop layer does with a form's window; without it a form only keeps its state.
struct TFormWindowSeam {
    std::function<void(TForm&)> Show;
    std::function<void(TForm&)> Hide;
    // Runs the form modally and answers its modal result.
    std::function<std::int32_t(TForm&)> ShowModal;
};
void SetFormWindowSeam(TFormWindowSeam seam);
// Destroys the forms released since the last call (the window layer's event loop calls it).
void ProcessReleasedForms();

bool IsForm(const platform::TComponent* component);
bool IsDataModule(const platform::TComponent* component);

// A class made at run time for a form file's root class: named after it, based on
// TScriptUnitForm or TScriptUnitDataModule, knowing the scripter that made it (cleared when the
// scripter lets its modules go). Never freed; scripts can name it and create instances.
class TRuntimeModuleClass {
public:
    TRuntimeModuleClass(const std::string& name, bool isForm, TQXScripter* scripter);
    const platform::TClassInfo& Info() const { return *info_; }
    bool IsFormClass() const { return isForm_; }
    TQXScripter* Scripter() const { return scripter_; }
    void SetScripter(TQXScripter* scripter) { scripter_ = scripter; }
    // A bare instance of the class.
    platform::TComponent* NewInstance(platform::TComponent* owner);
    // A bare instance that the class's scripter then fills from its form file (a script's
    // "Create").
    platform::TComponent* CreateInstance(platform::TComponent* owner);

private:
    std::unique_ptr<platform::TClassInfo> info_;
    bool isForm_;
    TQXScripter* scripter_;
};

// Makes a run-time class and registers it (class list and its constructor "Create").
TRuntimeModuleClass& MakeRuntimeModuleClass(const std::string& name, bool isForm,
                                            TQXScripter* scripter);

class TScriptUnitDataModule : public TDataModule {
public:
    explicit TScriptUnitDataModule(platform::TComponent* owner, TRuntimeModuleClass* cls = nullptr)
        : TDataModule(owner), class_(cls) {}
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override {
        return class_ != nullptr ? class_->Info() : StaticClassInfo();
    }
    // Nil in the base class; the scripter of a run-time class.
    TQXScripter* GetScripter() const { return class_ != nullptr ? class_->Scripter() : nullptr; }
    TRuntimeModuleClass* RuntimeClass() const { return class_; }

private:
    TRuntimeModuleClass* class_;
};

class TScriptUnitForm : public TForm {
public:
    explicit TScriptUnitForm(platform::TComponent* owner, TRuntimeModuleClass* cls = nullptr)
        : TForm(owner), class_(cls) {}
    // Unhooks the form's components from its scripter's runner before the form goes.
    ~TScriptUnitForm() override;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override {
        return class_ != nullptr ? class_->Info() : StaticClassInfo();
    }
    TQXScripter* GetScripter() const { return class_ != nullptr ? class_->Scripter() : nullptr; }
    TRuntimeModuleClass* RuntimeClass() const { return class_; }

private:
    TRuntimeModuleClass* class_;
};

}  // namespace koralind::script
