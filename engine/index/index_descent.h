#pragma once

#include "engine/format/index_key.h"
#include "engine/format/index_key_order.h"
#include "engine/index/index_file.h"

namespace koralind::engine {

class TDataCursor;

// What the descents over one index share, its tree's and its walkers': the index file, the
// cursor whose change detection a page read may set off, the index's slot, key length and key
// order.
class TIndexDescent {
public:
    // The key length and order decoded from the index's descriptor for this object alone.
    TIndexDescent(TIndexFile& file, TDataCursor* cursor, int index)
        : file_(file),
          cursor_(cursor),
          index_(index),
          keyLength_(file.Shape(index).KeyLength),
          ownOrder_(file.KeyOrder(index)),
          order_(ownOrder_) {}
    // Those of a key object, which must outlive this one.
    TIndexDescent(TIndexFile& file, TDataCursor* cursor, const TIndexKey& key)
        : file_(file),
          cursor_(cursor),
          index_(key.Index()),
          keyLength_(key.Length()),
          order_(key.Order()) {}
    TIndexDescent(const TIndexDescent&) = delete;
    TIndexDescent& operator=(const TIndexDescent&) = delete;

protected:
    ~TIndexDescent() = default;

    TIndexFile& file_;
    TDataCursor* cursor_;
    int index_;
    int keyLength_;

private:
    TIndexKeyOrder ownOrder_;

protected:
    const TIndexKeyOrder& order_;
};

}  // namespace koralind::engine
