#pragma once

namespace koralind::app {

// Holds one of the window's guard flags (Loading, InDataChange, ...) at a value for a scope and
// gives it back its earlier value on every way out, exceptions included.
class TFlagHold {
public:
    TFlagHold(bool& flag, bool value) : flag_(flag), earlier_(flag) { flag_ = value; }
    ~TFlagHold() { flag_ = earlier_; }
    TFlagHold(const TFlagHold&) = delete;
    TFlagHold& operator=(const TFlagHold&) = delete;

private:
    bool& flag_;
    bool earlier_;
};

}  // namespace koralind::app
