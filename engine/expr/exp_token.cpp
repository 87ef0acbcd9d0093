/*
 * Manages expression nodes: the growable buffer that holds a node's value, and the copying,
 * comparing and rewriting of nodes. The functions that write a value keep the written mark at or
 * beyond the last byte that may be nonzero, and clearing, copying and reading text stop there.
 * Assign copies operand pointers rather than subtrees, so two nodes briefly name the same
 * children; BooleanToComparison uses this to move a node's content one level down while its
 * address stays.
 */
#include "engine/expr/exp_token.h"

#include <algorithm>

#include "engine/base/engine_heap.h"
#include "engine/expr/constant_list.h"
#include "engine/expr/exp_token_stack.h"
#include "engine/format/field_types.h"

namespace koralind::engine {

namespace {

// A fresh node asks for this much; the granularity rounds it up to one step.
constexpr std::int32_t kInitialRequest = 251;

// Folds only A to Z; any other byte, accented letters included, must match exactly. Names of
// different lengths are unequal because std::equal gets both ends.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
    });
}

}  // namespace

TExpToken::TExpToken() {
    SetCapacity(kInitialRequest);
}

TExpToken::~TExpToken() {
    // Frees the value buffer only. Operands are not followed, so destroying a node doesn't by
    // itself destroy its subtree.
    SetCapacity(0);
}

void* TExpToken::operator new(std::size_t bytes) {
    return EngineGetMem(bytes);
}

void TExpToken::operator delete(void* block) {
    EngineFreeMem(block);
}

// A grown buffer's new bytes are zero, so the written mark holds across growth.
void TExpToken::SetCapacity(std::int32_t bytes) {
    GrowBuffer(bytes, kExpTokenGranularity, value_, capacity_);
    // Without a buffer the mark must be zero, or ClearValue would write through a null pointer.
    if (capacity_ == 0) written_ = 0;
}

void TExpToken::SetDataSize(std::int32_t bytes) {
    if (bytes == Size) return;
    // Size and capacity differ by the rounding: a size of 300 needs a capacity of 510. A size of 0
    // or less frees the buffer.
    SetCapacity(bytes);
    Size = bytes <= 0 ? 0 : bytes;
}

void TExpToken::ClearValue() {
    if (written_ > 0) std::memset(value_, 0, static_cast<std::size_t>(written_));
    written_ = 0;
}

void TExpToken::Reset() {
    Text.clear();
    Kind = ekNone;
    Operator = opNone;
    PlannerMarks = {};
    ColumnName.clear();
    FieldNumber = 0;
    TableName.clear();
    BoundSource = nullptr;
    SubQuery = nullptr;
    Constants.reset();
    IsNull = false;
    IsParameter = false;
    PrefixLength = 0;
    CaseInsensitive = false;
    Type = 0;
    Subtype = 0;
    Size = 0;
    Scale = 0;
    CameFromString = false;
    SavedType = 0;
    SavedSubtype = 0;
    SavedSize = 0;
    SavedScale = 0;
    // The links are dropped, not freed, so whoever resets a node must already have dealt with its
    // operands.
    Parent = nullptr;
    First = nullptr;
    Second = nullptr;
    Third = nullptr;
    ClearValue();
}

void TExpToken::Assign(const TExpToken& source) {
    if (&source == this) return;
    Text = source.Text;
    Kind = source.Kind;
    Operator = source.Operator;
    PlannerMarks = source.PlannerMarks;
    ColumnName = source.ColumnName;
    FieldNumber = source.FieldNumber;
    TableName = source.TableName;
    BoundSource = source.BoundSource;
    SubQuery = source.SubQuery;
    Constants = source.Constants;
    CopyValue(source);
    IsNull = source.IsNull;
    IsParameter = source.IsParameter;
    PrefixLength = source.PrefixLength;
    CaseInsensitive = source.CaseInsensitive;
    Type = source.Type;
    Subtype = source.Subtype;
    Size = source.Size;
    Scale = source.Scale;
    CameFromString = source.CameFromString;
    SavedType = source.SavedType;
    SavedSubtype = source.SavedSubtype;
    SavedSize = source.SavedSize;
    SavedScale = source.SavedScale;
    // Even the parent is copied, while the shared children still name source as theirs. A caller
    // that keeps the copy in a tree has to set these links itself.
    Parent = source.Parent;
    First = source.First;
    Second = source.Second;
    Third = source.Third;
}

// The buffer grows to the source's capacity but never shrinks; bytes beyond what the source
// holds are cleared so that no earlier value shows through.
void TExpToken::CopyValue(const TExpToken& source) {
    if (&source == this) return;
    // A source without a buffer is skipped, since a capacity of 0 would free this node's buffer
    // instead of leaving it zeroed.
    if (source.capacity_ > 0) SetCapacity(source.capacity_);
    if (source.written_ > 0)
        std::memcpy(value_, source.value_, static_cast<std::size_t>(source.written_));
    if (written_ > source.written_) {
        std::memset(value_ + source.written_, 0,
                    static_cast<std::size_t>(written_ - source.written_));
    }
    written_ = source.written_;
}

void TExpToken::StoreValue(const void* bytes, std::int32_t count) {
    const std::int32_t length = std::max(count, 0);
    // The extra byte stays zero, so String finds an end even when count fills a whole step. Size
    // is not changed here; the caller sets it.
    SetCapacity(length + 1);
    if (length > 0) std::memcpy(value_, bytes, static_cast<std::size_t>(length));
    if (written_ > length)
        std::memset(value_ + length, 0, static_cast<std::size_t>(written_ - length));
    written_ = length;
}

void TExpToken::SetString(std::string_view text) {
    const auto length = static_cast<std::int32_t>(text.size());
    SetDataSize(length + 1);
    if (!text.empty()) std::memcpy(value_, text.data(), text.size());
    value_[length] = 0;
    // The mark may not drop, because bytes of a longer old string remain. Storing "abcdef" and
    // then "ab" keeps it at 7, while String stops at the zero in byte 2.
    written_ = std::max(written_, length + 1);
}

// Past the written mark every byte is zero, so the terminator is found within it or right at it.
std::string_view TExpToken::String() const {
    if (capacity_ == 0) return {};
    // No zero within the mark means that the text fills all of it. The result is a view into the
    // buffer and ends with the next change or growth.
    const auto* end = static_cast<const std::uint8_t*>(
        std::memchr(value_, 0, static_cast<std::size_t>(written_)));
    const std::size_t length =
        end ? static_cast<std::size_t>(end - value_) : static_cast<std::size_t>(written_);
    return {Chars(), length};
}

bool SameExpToken(const TExpToken& a, const TExpToken& b) {
    if (a.Kind != b.Kind || a.Operator != b.Operator) return false;
    if (!SameNameIgnoringCase(a.ColumnName, b.ColumnName)) return false;
    if (!SameNameIgnoringCase(a.TableName, b.TableName)) return false;
    if (a.IsParameter != b.IsParameter || a.PrefixLength != b.PrefixLength ||
        a.CaseInsensitive != b.CaseInsensitive || a.Type != b.Type || a.Subtype != b.Subtype ||
        a.Size != b.Size || a.Scale != b.Scale) {
        return false;
    }
    // Once both or neither are known to hold a list, testing one pointer is enough before both are
    // dereferenced.
    if ((a.Constants == nullptr) != (b.Constants == nullptr)) return false;
    if (a.Constants != nullptr && !a.Constants->SameItems(*b.Constants)) return false;
    if (a.Kind != ekConstant) return true;
    if (a.IsNull != b.IsNull) return false;
    // Limits the comparison to bytes that both buffers have, as Size alone doesn't prove that they
    // were allocated.
    const std::int32_t bytes = std::min({a.Size, a.Capacity(), b.Capacity()});
    return bytes <= 0 || std::memcmp(a.Data(), b.Data(), static_cast<std::size_t>(bytes)) == 0;
}

void BooleanToComparison(TExpToken& node) {
    ExpTokenPtr copy = NewExpToken();
    ExpTokenPtr truth = NewExpToken();
    // The copy takes over the operands and the share in the constants, so node can be overwritten
    // below. A boolean column Paid thus becomes Paid = True.
    copy->Assign(node);
    truth->Text = "True";
    truth->Kind = ekConstant;
    truth->Type = fldBoolean;
    // Write stores the value but leaves Size alone, so the two bytes of a boolean are set here.
    truth->SetDataSize(2);
    truth->Write<std::int16_t>(1);

    // The copy now owns the node's former operands, so they must name it as their parent.
    for (TExpToken* operand : {copy->First, copy->Second, copy->Third}) {
        if (operand) operand->Parent = copy.get();
    }
    node.Constants.reset();
    node.Text = "=";
    node.Kind = ekBinary;
    node.Operator = opEqual;
    node.Type = fldBoolean;
    // Releasing hands both nodes to the tree; otherwise they would be given back on return while
    // node still points to them.
    node.First = copy.release();
    node.Second = truth.release();
    node.Third = nullptr;
    node.First->Parent = &node;
    node.Second->Parent = &node;
}

}  // namespace koralind::engine
