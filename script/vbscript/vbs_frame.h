#pragma once

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/variant.h"
#include "script/vbscript/vbs_ast.h"

namespace koralind::script::vbscript {

class ClassInstance;

// The execution state of one routine call (or of top-level code).
struct Frame {
    const Procedure* proc = nullptr;
    platform::Variant* slots = nullptr;
    ClassInstance* me = nullptr;
    Frame* caller = nullptr;
    bool isEntry = false;  // the first frame of a call that came from outside the script
    bool resumeNext = false;
    bool explicitNames = false;  // Option Explicit: no variable without a declaration
    std::vector<platform::Variant> withObjects;
    // Variables that code run by Execute declares inside a procedure (made on first need).
    struct Extras {
        std::deque<platform::Variant> values;
        std::unordered_map<std::string, int> names;
    };
    std::unique_ptr<Extras> extras;

    // The variable named key among the extras, made when missing; its index.
    int AddExtra(const std::string& key);
};

}  // namespace koralind::script::vbscript
