#include "engine/cursor/filter_columns.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/path_helpers.h"
#include "engine/blob/blob_buffer.h"
#include "engine/cursor/data_cursor.h"
#include "engine/expr/expression_parser.h"
#include "engine/format/field_types.h"
#include "engine/format/record_layout.h"
#include "engine/table/data_table.h"

namespace koralind::engine {
namespace {

// A BLOB reference: the offset of the value's first block, then its BLOB id.
constexpr std::size_t kBlobOffsetAt = 0;
constexpr std::size_t kBlobIdAt = 4;
constexpr std::size_t kBlobReferenceSize = 8;

}  // namespace

TFilterColumns::TFilterColumns(TDataCursor& cursor, TDataTable& table)
    : cursor_(cursor), table_(table) {}

bool TFilterColumns::ResolveColumn(TExpToken& node) {
    if (!node.TableName.empty() && !SameKeyword(node.TableName, TableNameFromPath(table_.Name())))
        return false;
    for (const TFieldDescriptor& field : table_.DataFile().Fields()) {
        if (!SameKeyword(field.FieldName, node.ColumnName)) continue;
        node.FieldNumber = static_cast<std::int16_t>(field.FieldNumber);
        node.Type = field.FieldType;
        node.Subtype = field.SubType;
        node.Size = field.StoredSize;
        node.Scale = field.Decimals;
        node.TableName.clear();
        return true;
    }
    return false;
}

void TFilterColumns::ReadColumn(const void* record, TExpToken& result) {
    const auto* bytes = static_cast<const std::uint8_t*>(record);
    const TFieldDescriptor& field =
        table_.DataFile().GetFieldDescriptor(static_cast<std::uint16_t>(result.FieldNumber));
    result.SetCapacity(field.StoredSize + 1);
    if (IsAutoIncField(field)) {
        result.ClearValue();
        result.Write(GetI32({bytes, kFirstFieldOffset}, kRecordIdOffset));
        result.IsNull = false;
        return;
    }
    result.IsNull = bytes[field.Offset] == kNullFlag;
    if (result.IsNull) {
        result.ClearValue();
        return;
    }
    if (field.FieldType == fldBlob) {
        ReadBlob(bytes + field.Offset + 1, result);
        return;
    }
    result.StoreValue(bytes + field.Offset + 1, field.StoredSize);
}

// A reference whose offset is not positive names no stored chain (an empty value, or a buffer
// another cursor holds open): it reads as the empty text.
void TFilterColumns::ReadBlob(const std::uint8_t* reference, TExpToken& result) {
    const std::span<const std::uint8_t> bytes{reference, kBlobReferenceSize};
    const std::int32_t offset = GetI32(bytes, kBlobOffsetAt);
    result.Size = 1;
    if (offset <= 0 || !table_.BlobInUse()) {
        result.ClearValue();
        return;
    }
    TBlobBuffer blob(&cursor_, table_.BlobFile());
    blob.SetFirstBlock(offset);
    blob.SetBlobId(GetI32(bytes, kBlobIdAt));
    {
        // The value is read outside any cursor operation: a read bracket its blocks open must
        // end with it, or the reader locks stay until the table closes and keep every writer
        // out, this process's transactions included.
        const TableReadScope read(table_);
        blob.Load();
    }
    result.StoreValue(blob.GetData(), blob.Size());
    result.Size = blob.Size() + 1;
}

void TNullColumns::ReadColumn(const void*, TExpToken& result) {
    result.IsNull = true;
    result.SetCapacity(std::max(result.Size, 1) + 1);
    result.ClearValue();
}

bool ConditionHolds(const TExpToken& result) {
    return !result.IsNull && result.Read<std::int16_t>() != 0;
}

}  // namespace koralind::engine
