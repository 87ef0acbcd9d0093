/*
 * Holds one tree page's entries as equal-sized slots in a heap area and edits them in place,
 * translating between that form and the page image in the file. Expand checks an image and fills
 * the slots, the edit methods shift them, and Pack turns them back into an image. Structural edits
 * reserve room first, move bytes, zero what they vacate and then bring the packed size up to date.
 * That last step goes through EntriesChanged, which passes over the page, or EntriesChangedAt,
 * which adjusts the size for a few slots of a compressed leaf. Key length and page type decide
 * slot size and capacity, so both must be set before room is reserved.
 */
#include "engine/index/index_page.h"

#include <algorithm>
#include <cstring>

#include "engine/base/engine_error.h"
#include "engine/base/engine_heap.h"

namespace koralind::engine {

TPage::TPage(TIndexFile* owner) : owner_(owner) {}

TPage::~TPage() {
    GrowBuffer(0, kEntryAreaGranularity, entries_, allocated_);
}

void TPage::SetIndex(int indexNumber, const TIndexShape& shape) {
    indexNumber_ = indexNumber;
    shape_ = shape;
}

void TPage::SetFree(bool free) {
    free_ = free;
    if (free && count_ > 0) {
        std::memset(entries_, 0, static_cast<std::size_t>(count_) * SlotSize());
        count_ = 0;
        EntriesChanged();
    }
    modified_ = true;
}

// The type decides whether the entries count as a compressed leaf, so the packed size is computed
// anew although no entry changes.
void TPage::SetType(std::uint8_t type) {
    type_ = type;
    EntriesChanged();
}

void TPage::SetPreviousPage(std::int32_t offset) {
    previousPage_ = offset;
    modified_ = true;
}

void TPage::SetNextPage(std::int32_t offset) {
    nextPage_ = offset;
    modified_ = true;
}

int TPage::UsedBytes() const {
    return IsLeaf() && shape_.Compression != icNone ? packedSize_ : 0;
}

int TPage::Capacity() const {
    if (!IsLeaf()) return BranchCapacity(shape_.KeyLength);
    if (shape_.Compression == icNone) return PlainLeafCapacity(shape_.KeyLength);
    return kPageEntryArea;
}

// A page exactly at its capacity does not overflow. An insert goes in first and the caller asks
// afterwards, which is why one entry too many must fit in memory.
bool TPage::Overflows() const {
    if (IsLeaf() && shape_.Compression != icNone) return packedSize_ > kPageEntryArea;
    return count_ > Capacity();
}

// Position 1 is the slot at byte 0; with 20-byte slots, position 3 starts at byte 40. On an empty
// page every position raises. The pointer is good only until the next reserve or shift of entries.
std::uint8_t* TPage::Slot(int position) const {
    if (position < 1 || position > count_) RaiseEngineError(errIndexPagesCorrupt);
    return entries_ + static_cast<std::ptrdiff_t>(position - 1) * SlotSize();
}

std::int32_t TPage::PointerAt(int position) const {
    return count_ == 0 ? 0 : entry_slot::Pointer(Slot(position), shape_.KeyLength);
}

// The position is checked on a branch page only; a leaf answers 1 without looking at it.
std::int32_t TPage::RecordCountAt(int position) const {
    return IsLeaf() ? 1 : entry_slot::RecordCount(Slot(position), shape_.KeyLength);
}

void TPage::SetPointerAt(int position, std::int32_t pointer) {
    entry_slot::SetPointer(Slot(position), shape_.KeyLength, pointer);
    modified_ = true;
}

void TPage::SetRecordCountAt(int position, std::int32_t count) {
    entry_slot::SetRecordCount(Slot(position), shape_.KeyLength, count);
    modified_ = true;
}

void TPage::SetKeyAt(int position, const std::uint8_t* key) {
    std::memmove(Slot(position), key, static_cast<std::size_t>(shape_.KeyLength));
    EntriesChanged();
}

std::int64_t TPage::SubtreeTotal() const {
    return RecordsBefore(count_ + 1);
}

// Every positioning through a branch page sums the counts in front of the entry it follows.
std::int64_t TPage::RecordsBefore(int position) const {
    // Positions 0 and 1 have nothing before them and give 0; positions past the end count every
    // entry.
    const int last = std::min(position - 1, count_);
    if (IsLeaf()) return std::max(last, 0);
    return RecordCountsOf(0, last);
}

// A total the entries from the position on exceed (a damaged page) is not believed: the count
// from the front answers then, as it always did.
std::int64_t TPage::RecordsBefore(int position, std::int64_t subtreeTotal) const {
    // With 100 entries, position 100 and a total of 5000, first is 99, so only the last entry is
    // summed; if it counts 30 records the answer is 4970. Position 40 gives first 39, not past the
    // middle, and is summed from the front.
    const int first = std::max(std::min(position - 1, count_), 0);
    if (IsLeaf() || subtreeTotal < 0 || first <= count_ / 2) return RecordsBefore(position);
    const std::int64_t after = RecordCountsOf(first, count_);
    return after <= subtreeTotal ? subtreeTotal - after : RecordsBefore(position);
}

std::int64_t TPage::RecordCountsOf(int first, int end) const {
    const std::ptrdiff_t slotSize = SlotSize();
    std::int64_t total = 0;
    const std::uint8_t* slot = entries_ + first * slotSize;
    for (int i = first; i < end; ++i, slot += slotSize)
        total += entry_slot::RecordCount(slot, shape_.KeyLength);
    return total;
}

// A large transaction holds every page it changed until the commit: a bounded page sized to its
// capacity holds a third less than one rounded up to the compressed leaves' steps, and never
// grows again.
void TPage::ReserveEntries(int count) {
    const bool bounded = !IsLeaf() || shape_.Compression == icNone;
    // With a capacity of 50, the first insert already asks for 51 slots. A larger count falls
    // through to the stepwise growth below.
    if (bounded && count <= Capacity() + 1) {
        GrowBuffer(static_cast<std::int64_t>(Capacity() + 1) * SlotSize(), kBoundedAreaGranularity,
                   entries_, allocated_);
        return;
    }
    GrowBuffer(static_cast<std::int64_t>(std::max(count, 1)) * SlotSize(), kEntryAreaGranularity,
               entries_, allocated_);
}

void TPage::EntriesChanged() {
    packedSize_ = ComputePackedSize(shape_, IsLeaf(), entries_, count_);
    modified_ = true;
}

// The key must not point into this page's own entries: the reserve and the shift below can move
// them before it is copied.
void TPage::InsertEntryAfter(int position, const std::uint8_t* key, std::int32_t pointer,
                             std::int32_t recordCount) {
    if (position < 0 || position > count_) RaiseEngineError(errIndexPagesCorrupt);
    ReserveEntries(count_ + 1);
    // The entry behind the gap will pack against a new predecessor, so its old size is taken
    // before the shift. If it packed in 12 bytes, and the new entry and it now take 9 and 8, the
    // packed size grows by 5. An insert at the end has no such entry, and only the new slot is
    // counted.
    const int followerSize = PacksEntries() && position < count_ ? StoredEntrySize(position) : 0;
    const std::size_t slotSize = SlotSize();
    std::uint8_t* slot = entries_ + static_cast<std::ptrdiff_t>(position) * slotSize;
    std::memmove(slot + slotSize, slot, (count_ - position) * slotSize);
    ++count_;
    std::memset(slot, 0, slotSize);
    std::memcpy(slot, key, static_cast<std::size_t>(shape_.KeyLength));
    entry_slot::SetPointer(slot, shape_.KeyLength, pointer);
    // A leaf stores 0 here whatever the caller passed; RecordCountAt answers 1 for leaf entries
    // instead.
    entry_slot::SetRecordCount(slot, shape_.KeyLength, IsLeaf() ? 0 : recordCount);
    EntriesChangedAt(position, std::min(position + 2, count_), followerSize);
}

void TPage::RemoveEntry(int position) {
    std::uint8_t* slot = Slot(position);
    const int index = position - 1;
    // Both the removed entry and its follower leave the total, since the follower gets a new
    // predecessor and is counted again at its new slot. Old sizes of 10 and 7 with a new follower
    // size of 9 shrink the page by 8. Removing the last entry re-counts an empty range, so its
    // size is simply subtracted.
    const int removedSize =
        PacksEntries()
            ? StoredEntrySize(index) + (position < count_ ? StoredEntrySize(index + 1) : 0)
            : 0;
    const std::size_t slotSize = SlotSize();
    std::memmove(slot, slot + slotSize, (count_ - position) * slotSize);
    --count_;
    std::memset(entries_ + static_cast<std::ptrdiff_t>(count_) * slotSize, 0, slotSize);
    EntriesChangedAt(index, std::min(index + 1, count_), removedSize);
}

bool TPage::PacksEntries() const {
    return IsLeaf() && shape_.Compression != icNone;
}

// Takes a slot number from 0, unlike Slot, and checks no range. It relies on the prefix and
// trailing counts kept in the slot, so it must run before the neighbours are moved.
int TPage::StoredEntrySize(int slot) const {
    const std::uint8_t* entry = entries_ + static_cast<std::ptrdiff_t>(slot) * SlotSize();
    return PackedLeafEntrySizeOf(shape_, entry_slot::Prefix(entry, shape_.KeyLength),
                                 entry_slot::Trailing(entry, shape_.KeyLength));
}

void TPage::EntriesChangedAt(int first, int end, int sizeBefore) {
    if (PacksEntries()) {
        packedSize_ += CountPackedLeafEntries(shape_, entries_, first, end) - sizeBefore;
        modified_ = true;
    } else {
        EntriesChanged();
    }
}

void TPage::MoveEntriesFrom(TPage& source, int first, int count, int position) {
    if (count <= 0) return;
    // Slots are copied as raw bytes, so both pages need the same slot size, and the plain copy
    // between them needs two different pages.
    if (&source == this || source.SlotSize() != SlotSize() || first < 1 ||
        first + count - 1 > source.count_ || position < 0 || position > count_)
        RaiseEngineError(errIndexPagesCorrupt);
    ReserveEntries(count_ + count);
    const std::size_t slotSize = SlotSize();
    const std::size_t bytes = count * slotSize;
    std::uint8_t* at = entries_ + static_cast<std::ptrdiff_t>(position) * slotSize;
    std::memmove(at + bytes, at, (count_ - position) * slotSize);
    std::uint8_t* from = source.Slot(first);
    std::memcpy(at, from, bytes);
    count_ += count;
    // Taking 3 entries from position 4 of 10 leaves 4 behind them; these slide down to position 4,
    // and the last 3 slots are zeroed.
    const int after = source.count_ - (first - 1 + count);
    std::memmove(from, from + bytes, after * slotSize);
    source.count_ -= count;
    std::memset(source.entries_ + static_cast<std::ptrdiff_t>(source.count_) * slotSize, 0, bytes);
    // Both pages are counted in full, because entries at the seams of either page now follow a
    // different entry.
    EntriesChanged();
    source.EntriesChanged();
}

void TPage::Clear() {
    // Zeroing count_ slots is enough, as the bytes past them are 0 already. The length comes from
    // the current key length, so it must still be the one the entries were laid out with.
    if (count_ > 0) std::memset(entries_, 0, static_cast<std::size_t>(count_) * SlotSize());
    count_ = 0;
    packedSize_ = 0;
    EditPosition = SeekPosition = 1;
    previousPage_ = nextPage_ = 0;
    type_ = ptRootBranch;
    free_ = false;
    modified_ = false;
}

// A cursor takes a copy of its leaf at every positioning: the old entries are overwritten, and
// only the bytes past the copied ones are zeroed.
void TPage::Assign(const TPage& other) {
    if (&other == this) return;
    // The old extent is measured before the shape is replaced, and the count is set to 0 so that
    // Clear skips its own zeroing. Going from 100 slots of 20 bytes to 60 of 24 overwrites 1440
    // bytes and leaves 560 to zero.
    const std::size_t oldBytes = static_cast<std::size_t>(count_) * SlotSize();
    count_ = 0;
    Clear();
    indexNumber_ = other.indexNumber_;
    shape_ = other.shape_;
    offset_ = other.offset_;
    free_ = other.free_;
    type_ = other.type_;
    previousPage_ = other.previousPage_;
    nextPage_ = other.nextPage_;
    EditPosition = other.EditPosition;
    SeekPosition = other.SeekPosition;
    ReserveEntries(other.count_);
    const std::size_t bytes = static_cast<std::size_t>(other.count_) * SlotSize();
    std::memcpy(entries_, other.entries_, bytes);
    if (oldBytes > bytes) std::memset(entries_ + bytes, 0, oldBytes - bytes);
    count_ = other.count_;
    packedSize_ = other.packedSize_;
    modified_ = other.modified_;
}

// The index properties must be set beforehand, since the image is checked and unpacked against
// them. On failure the page is left empty and cleared.
int TPage::Expand(std::span<const std::uint8_t> image, std::int32_t nextFreePage, bool headerOnly) {
    Clear();
    const TPageHeader header = DecodePageHeader(image);
    if (int status = CheckPageHeader(shape_, header, nextFreePage); status < 0) return status;
    type_ = header.Type;
    previousPage_ = header.PreviousPage;
    nextPage_ = header.NextPage;
    if (!headerOnly) {
        ReserveEntries(header.Count);
        if (int status = UnpackEntries(shape_, header, image, nextFreePage, entries_); status < 0) {
            // Unpacking may have filled some slots before it failed. The count is still 0, so no
            // later Clear would reach them.
            std::memset(entries_, 0, static_cast<std::size_t>(header.Count) * SlotSize());
            return status;
        }
        count_ = header.Count;
    }
    EntriesChanged();
    // Counting the entries marked the page modified, but it matches the file it was just read
    // from.
    modified_ = false;
    return 0;
}

// The modified mark stays as it is; whoever writes the image has to clear it.
void TPage::Pack(std::span<std::uint8_t> image) const {
    TPageHeader header;
    header.Type = type_;
    header.Count = static_cast<std::uint16_t>(free_ ? 0 : count_);
    header.PreviousPage = previousPage_;
    header.NextPage = nextPage_;
    header.UsedBytes = static_cast<std::uint16_t>(free_ ? 0 : UsedBytes());
    PackPage(shape_, header, entries_, image);
}

}  // namespace koralind::engine
