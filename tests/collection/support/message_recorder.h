#pragma once

#include <string>
#include <vector>

#include "collection/common/prompts.h"

namespace koralind::collection::testing {

// Records the messages the controls show while it lives; confirmations answer Answer.
class MessageRecorder {
public:
    MessageRecorder()
        : previousMessage_(
              SetMessageHandler([this](const std::string& text) { Messages.push_back(text); })),
          previousConfirm_(SetConfirmHandler([this](const std::string& text) {
              Messages.push_back(text);
              return Answer;
          })) {}
    ~MessageRecorder() {
        SetMessageHandler(previousMessage_);
        SetConfirmHandler(previousConfirm_);
    }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<std::string> Messages;
    bool Answer = true;

private:
    TMessageHandler previousMessage_;
    TConfirmHandler previousConfirm_;
};

}  // namespace koralind::collection::testing
