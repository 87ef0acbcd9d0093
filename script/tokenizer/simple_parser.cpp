/*
 * Keeps the list of components that hear of a tokenizer's changed settings and supplies neutral
 * answers for the colour hooks. Adding a notifier also asks for word of its destruction, which
 * arrives in Notification and takes the pointer off the list. Both registrations must be made and
 * undone together, or the list could hold a dead pointer.
 */
#include "script/tokenizer/simple_parser.h"

#include <algorithm>

#include "platform/class_info_builder.h"

namespace koralind::script::tokenizer {

TSimpleParser::TSimpleParser(platform::TComponent* owner) : TComponent(owner) {}

const platform::TClassInfo& TSimpleParser::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TSimpleParser>("TSimpleParser", &TComponent::StaticClassInfo())
            .Build();
    return info;
}

void TSimpleParser::AddNotifier(TParserNotifier* notifier) {
    if (notifier == nullptr) return;
    // A second entry would have the notifier told twice of each change.
    if (std::find(notifiers_.begin(), notifiers_.end(), notifier) != notifiers_.end()) return;
    notifiers_.push_back(notifier);
    FreeNotification(notifier);
}

void TSimpleParser::RemoveNotifier(TParserNotifier* notifier) {
    const auto at = std::find(notifiers_.begin(), notifiers_.end(), notifier);
    if (at == notifiers_.end()) return;
    notifiers_.erase(at);
    RemoveFreeNotification(notifier);
}

platform::TObject* TSimpleParser::GetFont(int) const {
    return nullptr;
}

std::optional<std::uint32_t> TSimpleParser::GetBackColor(int) const {
    return std::nullopt;
}

int TSimpleParser::StoreColorData(const std::string&) {
    return 0;
}

void TSimpleParser::PrepareColorData(const std::string& text, std::string& colours) {
    colours.assign(text.size(), '\0');
}

void TSimpleParser::Notification(platform::TComponent* component, platform::TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == platform::TOperation::opRemove) {
        // Only addresses are compared, since the component may be partly destroyed by now. One
        // that was not a notifier matches nothing.
        std::erase_if(notifiers_,
                      [component](TParserNotifier* notifier) { return notifier == component; });
    }
}

void TSimpleParser::NotifySettingsChanged() {
    // A notifier may remove itself while it is told.
    const std::vector<TParserNotifier*> listeners = notifiers_;
    // The loop runs over the copy but asks the live list before each call: if the first listener
    // removes or destroys the second, the second is skipped. One added meanwhile waits for the
    // next change.
    for (TParserNotifier* notifier : listeners) {
        if (std::find(notifiers_.begin(), notifiers_.end(), notifier) != notifiers_.end()) {
            notifier->ParserSettingsChanged(*this);
        }
    }
}

}  // namespace koralind::script::tokenizer
