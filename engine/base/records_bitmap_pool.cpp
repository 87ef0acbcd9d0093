#include "engine/base/records_bitmap_pool.h"

namespace koralind::engine {

namespace {

TRecordsBitmapStack& GlobalBitmapStack() {
    static TRecordsBitmapStack stack;
    return stack;
}

}  // namespace

TRecordsBitmap* NewRecordsBitmap() {
    return GlobalBitmapStack().Pop();
}

// Releasing never fails: a bit set the idle list has no room for is freed instead.
void ReleaseRecordsBitmap(TRecordsBitmap*& bitmap) {
    try {
        GlobalBitmapStack().Push(bitmap);
    } catch (...) {
        GlobalBitmapStack().Free(bitmap);
    }
}

}  // namespace koralind::engine
