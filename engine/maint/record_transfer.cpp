/*
 * Carries one record from an open table into a new one, and derives the definition the new table
 * is created from. TransferRecord works on buffers: it copies stored fields byte for byte from its
 * own copy of the source record into a cleared target record and hands non-null BLOB fields to
 * TransferBlob. The insert comes last, once the fields and the record id are in place. A failing
 * BLOB call becomes an engine error, on which TransferRecord frees the BLOBs of both cursors and
 * rethrows.
 */
#include "engine/maint/record_transfer.h"

#include <cstring>
#include <string>

#include "engine/base/engine_error.h"
#include "engine/blob/blob_buffer.h"
#include "engine/format/record_layout.h"
#include "engine/table/data_table.h"

namespace koralind::engine {
namespace {

using TBuffer = std::vector<std::uint8_t>;

void CheckBlob(int code, const TDataCursor& cursor, const TFieldDescriptor& field) {
    if (code != 0)
        RaiseEngineError(static_cast<std::uint16_t>(code), cursor.TableName(), field.FieldName);
}

}  // namespace

void TransferBlob(TDataCursor& source, TBuffer& sourceRecord, const TFieldDescriptor& from,
                  TDataCursor& target, TBuffer& targetRecord, const TFieldDescriptor& to) {
    TBuffer value;
    CheckBlob(source.OpenBlob(from.FieldNumber, sourceRecord.data(), false, true,
                              TBlobBuffer::kOpenForReading),
              source, from);
    std::int32_t size = 0;
    std::int32_t read = 0;
    int code = source.GetBlobSize(from.FieldNumber, sourceRecord.data(), true, size);
    if (code == 0 && size > 0) {
        value.resize(static_cast<std::size_t>(size));
        code = source.ReadBlob(from.FieldNumber, sourceRecord.data(), true, read, size,
                               value.data(), 0);
    }
    // Closed before either code is checked, so that a failed size or read does not leave the
    // source BLOB open; the earlier error is raised ahead of one from the close.
    const int closed = source.CloseBlob(from.FieldNumber, sourceRecord.data(), true);
    CheckBlob(code, source, from);
    CheckBlob(closed, source, from);
    // An empty value opens nothing in the target: the field stays as the caller's cleared record
    // has it.
    if (value.empty()) return;
    CheckBlob(target.OpenBlob(to.FieldNumber, targetRecord.data(), true, true,
                              TBlobBuffer::kOpenForWriting),
              target, to);
    CheckBlob(target.WriteBlob(to.FieldNumber, targetRecord.data(), true, size, value.data(), 0),
              target, to);
}

TTableDefinitionRequest TableDefinitionOf(TDataCursor& cursor) {
    const TDataHeader header = cursor.ReadClosedHeader();
    TTableDefinitionRequest definition;
    definition.LanguageID = header.LanguageID;
    definition.SortID = header.SortID;
    definition.UserMajorVersion = header.UserMajorVersion;
    definition.UserMinorVersion = header.UserMinorVersion;
    definition.Encrypted = header.Encrypted;
    definition.Password = header.Encrypted ? header.Password : std::string();
    definition.Description = header.Description;
    definition.BlobBlockSize = EffectiveBlobBlockSize(header);
    const TDataFile& file = cursor.Table()->DataFile();
    definition.Fields.assign(file.Fields().begin(), file.Fields().end());
    // The primary takes the first entry even when the table has none, so the other indexes keep
    // their numbers as positions: two further indexes give three entries.
    definition.Indexes.push_back(cursor.HasPrimaryIndex()
                                     ? DefinitionOf(cursor.GetIndexDesc(kPrimaryIndex))
                                     : TIndexDefinition{});
    for (int index = 1; index <= cursor.GetIndexCount(); ++index)
        definition.Indexes.push_back(DefinitionOf(cursor.GetIndexDesc(index)));
    definition.AllowNoPrimaryIndex = true;
    return definition;
}

void TransferRecord(TDataCursor& source, const std::uint8_t* sourceRecord, TDataCursor& target,
                    std::span<const TFieldTransfer> fields) {
    // A copy, because the BLOB calls take a record they may write to and sourceRecord is const.
    TBuffer from(sourceRecord, sourceRecord + source.Table()->RecordSize());
    TBuffer record(target.GetRecordSize(), 0);
    target.ClearRecord(record.data());
    try {
        for (const TFieldTransfer& transfer : fields) {
            // A column of the cursor's own beyond the table's has no stored value to carry.
            if (transfer.SourceNumber > source.Table()->FieldCount()) continue;
            const TFieldDescriptor in = source.GetTableFieldDesc(transfer.SourceNumber);
            const TFieldDescriptor out = target.GetTableFieldDesc(transfer.TargetNumber);
            if (!HasRecordPlace(in) || !HasRecordPlace(out)) continue;
            // The null flag and the value must both lie inside the source record: offset 10 with
            // stored size 4 needs 15 bytes.
            if (in.Offset + in.StoredSize + 1u > from.size()) continue;
            if (from[in.Offset] == kNullFlag) continue;
            if (in.FieldType == fldBlob) {
                TransferBlob(source, from, in, target, record, out);
                continue;
            }
            // The extra byte takes the null flag along. The length is the source field's, so the
            // target field must be at least as wide.
            std::memcpy(record.data() + out.Offset, from.data() + in.Offset, in.StoredSize + 1u);
        }
        TDataCursor::SetRecordID(record.data(), TDataCursor::GetRecordID(from.data()));
        target.InsertRecord(record.data(), false);
    } catch (...) {
        target.FreeBlobs(true);
        source.FreeBlobs(true);
        throw;
    }
}

}  // namespace koralind::engine
