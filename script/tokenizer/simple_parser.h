#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/component.h"

namespace koralind::script::tokenizer {

class TSimpleParser;

// A component that wants to hear when a tokenizer's settings (reserved words, case sensitivity)
// change, such as an editor that colours text with it. It is dropped from the tokenizer's
// notifiers when either side is destroyed.
class TParserNotifier : public platform::TComponent {
public:
    using TComponent::TComponent;
    virtual void ParserSettingsChanged(TSimpleParser& sender) = 0;
};

// The root of the tokenizers: a component with the current line number and the hooks an editor
// control uses to colour text.
class TSimpleParser : public platform::TComponent {
public:
    // Notifiers hear of the tokenizer's destruction through the component's free notification.
    explicit TSimpleParser(platform::TComponent* owner);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // 0-based index of the current line.
    std::int32_t LinePos() const { return linePos_; }
    virtual void UpdateLinePos(std::int32_t value) { linePos_ = value; }

    void AddNotifier(TParserNotifier* notifier);
    void RemoveNotifier(TParserNotifier* notifier);
    const std::vector<TParserNotifier*>& Notifiers() const { return notifiers_; }

    // Colour hooks for an editor control; this system has none, so the base answers nothing.
    virtual platform::TObject* GetFont(int tokenKind) const;
    virtual std::optional<std::uint32_t> GetBackColor(int tokenKind) const;
    virtual int StoreColorData(const std::string& colours);
    // Sizes colours to the text's length, every byte 0.
    virtual void PrepareColorData(const std::string& text, std::string& colours);
    // Fills colours with the token kind under each byte of text, starting in parser state
    // state; returns the state at the text's end.
    virtual int ColorString(const std::string& text, int state, std::string& colours) = 0;

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;
    // Tells every notifier that the settings changed.
    void NotifySettingsChanged();

    std::int32_t linePos_ = 0;

private:
    std::vector<TParserNotifier*> notifiers_;
};

}  // namespace koralind::script::tokenizer
