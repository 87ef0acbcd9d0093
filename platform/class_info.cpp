/*
 * Answers ancestry and property questions by walking parent_ from a class up to the root, whose
 * parent is null; parents are plain pointers, so each must outlive its descendants.
 */
#include "platform/class_info.h"

#include <algorithm>
#include <utility>

#include "platform/text_compare.h"

namespace koralind::platform {

TClassInfo::TClassInfo(std::string name, const TClassInfo* parent,
                       std::vector<TPropInfo> properties)
    : name_(std::move(name)), parent_(parent), properties_(std::move(properties)) {}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
    for (const TClassInfo* c = this; c != nullptr; c = c->parent_) {
        // Classes are compared by address, so two infos with equal names are still different
        // classes.
        if (c == &other) return true;
    }
    return false;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
    for (const TClassInfo* c = this; c != nullptr; c = c->parent_) {
        for (const TPropInfo& p : c->properties_) {
            if (SameText(p.Name, name)) return &p;
        }
    }
    return nullptr;
}

std::vector<const TPropInfo*> TClassInfo::Properties() const {
    std::vector<const TClassInfo*> chain;
    for (const TClassInfo* c = this; c != nullptr; c = c->parent_) chain.push_back(c);
    std::vector<const TPropInfo*> result;
    // Going root first lets a descendant overwrite an ancestor's entry in place: A, B in the root
    // and B, C below give A, the lower B, C.
    for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
        for (const TPropInfo& p : (*c)->properties_) {
            auto same = std::find_if(result.begin(), result.end(),
                                     [&](const TPropInfo* q) { return SameText(q->Name, p.Name); });
            if (same != result.end()) {
                *same = &p;
            } else {
                result.push_back(&p);
            }
        }
    }
    return result;
}

}  // namespace koralind::platform
