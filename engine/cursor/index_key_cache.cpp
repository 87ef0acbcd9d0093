/*
 * Decodes an index's key object when its slot is first asked for and shares it from then on. Get
 * compares descriptor generations before every lookup and empties all slots when they differ.
 * Reset must have supplied a table first, since Get and Make dereference it.
 */
#include "engine/cursor/index_key_cache.h"

#include "engine/table/data_table.h"

namespace koralind::engine {

void TIndexKeyCache::Reset(TDataTable* table, const TKeyLanguage& language) {
    table_ = table;
    language_ = language;
    for (TKeyPtr& key : keys_) key.reset();
}

// The reference is to the slot itself, which a later Get or Reset may empty; copy the pointer to
// hold the key.
const TIndexKeyCache::TKeyPtr& TIndexKeyCache::Get(int index) {
    const TIndexFile& file = table_->IndexFile();
    if (file.DescriptorGeneration() != generation_) {
        for (TKeyPtr& key : keys_) key.reset();
        generation_ = file.DescriptorGeneration();
    }
    TKeyPtr& key = keys_.at(static_cast<std::size_t>(index));
    if (!key) key = Make(index, file.Descriptor(index));
    return key;
}

TIndexKeyCache::TKeyPtr TIndexKeyCache::Make(int index, const TIndexDescriptor& descriptor) const {
    auto key = std::make_shared<TIndexKey>();
    if (int status = key->Build(index, descriptor, table_->TableFields(), language_); status < 0)
        table_->IndexFile().RaiseError(-status);
    return key;
}

}  // namespace koralind::engine
