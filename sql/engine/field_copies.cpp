#include "sql/engine/field_copies.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "engine/cursor/data_cursor.h"
#include "engine/format/convert_field_value.h"
#include "engine/format/field_types.h"
#include "engine/format/record_layout.h"
#include "platform/utf8.h"
#include "sql/engine/data_query.h"

namespace koralind::sql {

using namespace engine;

namespace {

// The types whose stored value a field of the same type takes byte for byte. A boolean is
// left out: writing one makes any true 1.
bool CopiedAsStored(std::uint8_t type) {
    return HasFixedStoredForm(type) && type != fldBoolean;
}

// A field that holds a value of its own in the record and writes it as given.
bool PlainField(const TFieldDescriptor& field) {
    return HasRecordPlace(field) && field.CaseConversion == ccNone;
}

// Eight characters at a time: the check runs on every copied text.
bool PlainAscii(std::string_view text) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= text.size(); at += sizeof(std::uint64_t)) {
        std::uint64_t chars = 0;
        std::memcpy(&chars, text.data() + at, sizeof chars);
        if ((chars & kHighBits) != 0) return false;
    }
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

TFieldCopies::TFieldCopies(const TDataQuery& insert) {
    const TDataQuery& select = *insert.InsertSelect;
    const bool live = select.Live;
    // Rows read back from a result table were stored by its own rules already.
    if (!live && !select.Plan.RowsGoToInsert) return;
    const TDataCursor& target = *insert.SourceTables.front()->Cursor;
    std::vector<TCopy> copies;
    for (std::size_t i = 0; i < insert.Plan.Targets.size(); ++i) {
        const TResultField& column = *select.ResultFields[i];
        const TExpToken* reference = insert.UpdateValues[i]->Expression.get();
        if (column.Computed || column.Aggregate != akNone || reference == nullptr ||
            reference->Kind != ekColumn)
            return;
        const TSourceTable* table = live ? select.Plan.DrivingTable : column.SourceTable;
        if (table == nullptr) return;
        const auto sourceNumber = static_cast<std::uint16_t>(column.SourceFieldNumber);
        const TFieldDescriptor source = table->Cursor->GetTableFieldDesc(sourceNumber);
        const std::uint8_t type = source.FieldType;
        const bool text = type == fldString;
        const TFieldDescriptor& declared = insert.Plan.Targets[i].Field;
        const TFieldDescriptor& written = target.GetOwnFieldDesc(declared.FieldNumber);
        if (!HasRecordPlace(source) || column.ResultType != type || reference->Type != type ||
            declared.FieldType != type || written.FieldType != type || !PlainField(written) ||
            !(text || CopiedAsStored(type)))
            return;
        if (!text && (declared.StoredSize != source.StoredSize ||
                      written.StoredSize != source.StoredSize))
            return;
        // Each value passes through a conversion buffer, which keeps one byte less than its
        // size of a text.
        std::uint32_t room = std::min<std::uint32_t>({written.Size, written.StoredSize - 1u,
                                                      kConvertBufferSize - 1});
        if (live) {
            if (reference->FieldNumber != column.SourceFieldNumber) return;
        } else {
            // The walk reads the column from its table's row into the result row first.
            const TExpToken* read = column.Expression.get();
            const TFieldDescriptor& between = select.ResultCursor()->GetOwnFieldDesc(
                static_cast<std::uint16_t>(column.ResultFieldNumber));
            if (read == nullptr || read->Kind != ekColumn || read->BoundSource != table ||
                read->FieldNumber != column.SourceFieldNumber ||
                reference->FieldNumber != column.ResultFieldNumber || between.FieldType != type ||
                !between.DefaultValue.empty() || !PlainField(between) ||
                (!text && between.StoredSize != source.StoredSize))
                return;
            room = std::min<std::uint32_t>(room, between.Size);
        }
        TCopy copy;
        copy.Source = live ? nullptr : table;
        copy.SourceOffset = source.Offset;
        copy.SourceSize = source.StoredSize;
        copy.TargetOffset = written.Offset;
        copy.TargetSize = written.StoredSize;
        copy.Text = text;
        copy.TextRoom = text ? room : 0;
        copies.push_back(copy);
    }
    copies_ = std::move(copies);
}

bool TFieldCopies::Copy(const std::uint8_t* liveRow, std::uint8_t* record) const {
    for (const TCopy& copy : copies_) {
        const std::uint8_t* row = copy.Source != nullptr ? copy.Source->Record.data() : liveRow;
        const std::uint8_t* stored = row + copy.SourceOffset;
        std::uint8_t* target = record + copy.TargetOffset;
        if (stored[0] == kNullFlag) {
            target[0] = kNullFlag;
            std::memset(target + 1, 0, copy.TargetSize);
            continue;
        }
        if (copy.Text) {
            if (!CopyText(copy, stored + 1, target)) return false;
            continue;
        }
        target[0] = kValueFlag;
        std::memcpy(target + 1, stored + 1, copy.TargetSize);
    }
    return true;
}

// A text is stored without trailing blanks, and an empty one as NULL.
bool TFieldCopies::CopyText(const TCopy& copy, const std::uint8_t* value, std::uint8_t* target) {
    const auto* chars = reinterpret_cast<const char*>(value);
    std::string_view text(chars, strnlen(chars, copy.SourceSize));
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.size() > copy.TextRoom) return false;
    if (!PlainAscii(text) && !platform::IsUtf8Text(text)) return false;
    std::memcpy(target + 1, text.data(), text.size());
    std::memset(target + 1 + text.size(), 0, copy.TargetSize - text.size());
    target[0] = text.empty() ? kNullFlag : kValueFlag;
    return true;
}

}  // namespace koralind::sql
