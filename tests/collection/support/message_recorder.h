/*
 * Replaces the message seam with two handlers that append each text to a list, and puts the
 * earlier seam back on destruction. The confirming handler also returns Answer as it stands at the
 * time of the call, so a test can change it between messages.
 */
#pragma once

#include <string>
#include <vector>

#include "collection/common/message_seam.h"

namespace koralind::collection::testing {

// Records the messages the controls show while it lives; confirmations answer Answer.
class MessageRecorder {
public:
    MessageRecorder()
        : previous_(SetMessageSeam({[this](const std::string& text) { Messages.push_back(text); },
                                    [this](const std::string& text) {
                                        Messages.push_back(text);
                                        return Answer;
                                    }})) {}
    ~MessageRecorder() { SetMessageSeam(previous_); }
    // The handlers capture this, so a copy would leave them writing to the first object.
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<std::string> Messages;
    bool Answer = true;

private:
    TMessageSeam previous_;
};

}  // namespace koralind::collection::testing
