#pragma once

#include <utility>

namespace koralind::platform {

// Gives a variable a value for the life of the scope and puts the previous one back on every
// path, exceptions included: a flag that marks a step under way (the window's Loading,
// InDataChange), the one filter a recomputation resolves.
template <class T>
class TScopedValue {
public:
    TScopedValue(T& variable, T value) : variable_(variable), previous_(variable) {
        variable_ = std::move(value);
    }
    ~TScopedValue() { variable_ = std::move(previous_); }
    TScopedValue(const TScopedValue&) = delete;
    TScopedValue& operator=(const TScopedValue&) = delete;

private:
    T& variable_;
    T previous_;
};

}  // namespace koralind::platform
