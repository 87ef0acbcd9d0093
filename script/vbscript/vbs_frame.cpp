/*
 * Gives a frame room for variables added while it runs; a key already present keeps its index and
 * value.
 */
#include "script/vbscript/vbs_frame.h"

namespace koralind::script::vbscript {

int Frame::AddExtra(const std::string& key) {
    if (!extras) extras = std::make_unique<Extras>();
    auto [found, added] = extras->names.emplace(key, static_cast<int>(extras->values.size()));
    if (added) extras->values.emplace_back();
    return found->second;
}

}  // namespace koralind::script::vbscript
