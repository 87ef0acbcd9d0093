// Restructuring a table: the checks, the choice between the three ways of getting to the new
// definition, and the descriptors-only way.
//
// The way is chosen by what the new definition changes, each way doing the least that gives the
// whole change:
//  - the records' layout (field count, any field as FieldDefinitionChanged compares it,
//    language and sort, scrambling, BLOB block size): every record is rewritten into a new table
//    (table_restructure_rewrite.cpp);
//  - otherwise the indexes' order (count, or any index as IndexDefinitionChanged compares it):
//    the changed indexes are rebuilt in place (table_restructure_indexes.cpp);
//  - otherwise names, descriptions, value texts that differ only in case and the header
//    options: descriptors and header are written, no record or index page is touched.
// Both cheaper ways store the new names of fields and indexes too, so that nothing asked for is
// dropped on the way.

#include <algorithm>
#include <map>

#include "engine/base/engine_error.h"
#include "engine/cursor/cursor_maintenance.h"
#include "engine/cursor/pinned_record.h"
#include "engine/format/record_layout.h"
#include "engine/maint/index_builder.h"
#include "engine/maint/table_restructure.h"
#include "engine/maint/table_swap.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"
#include "engine/table/session_password_loan.h"
#include "platform/text_compare.h"

namespace koralind::engine {
namespace {

// A direction list shorter than the key field list is allowed: positions past its end read as
// ascending. With FieldDescending holding just {true}, position 0 is descending and position 1
// ascending.
bool DescendingAt(const TIndexDefinition& index, std::size_t position) {
    return position < index.FieldDescending.size() && index.FieldDescending[position];
}

// The result points into the caller's span and lives no longer than it. Null means that no field
// carries the number.
const TFieldDescriptor* FieldNumbered(std::span<const TFieldDescriptor> fields,
                                      std::uint16_t number) {
    const auto found = std::find_if(fields.begin(), fields.end(), [number](const auto& field) {
        return field.FieldNumber == number;
    });
    return found == fields.end() ? nullptr : &*found;
}

// What the descriptors-only way may change of a field: everything FieldDefinitionChanged leaves
// out.
bool FieldTextsDiffer(const TFieldDescriptor& stored, const TFieldDescriptor& wanted) {
    // These comparisons count case, unlike the SameText ones of FieldDefinitionChanged. A default
    // going from "new" to "New" is no change there, so it comes down the descriptors-only way and
    // has to be noticed here to be stored.
    return stored.FieldName != wanted.FieldName || stored.Description != wanted.Description ||
           stored.DefaultValue != wanted.DefaultValue || stored.MinValue != wanted.MinValue ||
           stored.MaxValue != wanted.MaxValue;
}

}  // namespace

// The image is filled before the status is looked at, so a false result leaves the bytes of a
// record that is not active in it. Callers must go by the result, not by whether the image is
// empty.
bool ReadActiveRecord(TDataFile& file, std::int32_t number, std::vector<std::uint8_t>& image,
                      const std::string& table) {
    const TPinnedRecord record(file, number, table);
    image.assign(record.Buffer(), record.Buffer() + file.RecordSize());
    return record->Status() == kRecordActive;
}

void TDataCursor::RestructureTable(TTableDefinitionRequest& definition, bool noBackup) {
    TTableRestructure(*this).Run(definition, noBackup);
}

TTableRestructure::TTableRestructure(TDataCursor& cursor) : cursor_(cursor) {}

void TTableRestructure::Run(TTableDefinitionRequest& definition, bool noBackup) {
    TCursorMaintenance(cursor_).RequireClosed();
    cursor_.RequireExclusive();
    cursor_.RequireWritable();
    TDataLossQuestion loss(cursor_.Events().DataLost);
    cursor_.Open();
    ClosedAtEnd closing(cursor_);
    // The keep marker is replaced while the table is open and before a way is chosen, so each of
    // the three ways gets a real number. Left in place, the marker itself would be passed on to
    // SetTableProperties as the value to store.
    if (definition.LastAutoIncValue == kKeepLastAutoInc)
        definition.LastAutoIncValue = cursor_.Table()->LastAutoInc();
    // The check stands ahead of the switch, so a definition it refuses has not yet reached any of
    // the three ways, and nothing has been converted for it.
    CheckTableDefinition(definition, cursor_.TableName());
    SessionPasswordLoan password(cursor_.Session(),
                                 definition.Encrypted ? definition.Password : "");
    switch (ChooseRestructurePath(definition)) {
        case TRestructurePath::Rewrite:
            RewriteTable(cursor_, definition, noBackup, loss);
            break;
        case TRestructurePath::Indexes:
            RebuildChangedIndexes(definition, noBackup, loss);
            break;
        // This way takes neither noBackup nor the data-loss question: it leaves record values and
        // index keys alone, so the backup choice has no effect here.
        case TRestructurePath::Descriptors:
            RewriteDescriptors(definition);
            break;
    }
}

TTableRestructure::TRestructurePath TTableRestructure::ChooseRestructurePath(
    const TTableDefinitionRequest& definition) const {
    const TDataFile& file = cursor_.Table()->DataFile();
    const std::span<const TFieldDescriptor> fields = file.Fields();
    // The field counts must be compared before the loop below, which reads definition.Fields by
    // the table's own count. A table of three fields and a definition of four goes to Rewrite
    // here, without a look at the indexes.
    if (definition.Encrypted != file.Encrypted() ||
        definition.BlobBlockSize != file.BlobBlockSize() ||
        definition.LanguageID != file.LanguageID() || definition.SortID != file.SortID() ||
        definition.Fields.size() != fields.size())
        return TRestructurePath::Rewrite;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Fields are paired by position, not looked up by number. If fields 1 and 2 trade places
        // in the definition, the first pair compares number 1 with 2 and the records are
        // rewritten.
        if (TDataCursor::FieldDefinitionChanged(fields[i], definition.Fields[i]))
            return TRestructurePath::Rewrite;
    }
    return IndexesChanged(definition) ? TRestructurePath::Indexes : TRestructurePath::Descriptors;
}

// The primary index is compared like any other: a table without one has an empty slot 0, which
// equals a new primary index without key fields.
bool TTableRestructure::IndexesChanged(const TTableDefinitionRequest& definition) const {
    // The secondary count leaves out slot 0, hence the one added: a table with two secondary
    // indexes needs three entries in the definition. The equal count also keeps the loop below,
    // and the one in RewriteDescriptors, inside definition.Indexes.
    const int count = cursor_.Table()->SecondaryIndexCount();
    if (definition.Indexes.size() != static_cast<std::size_t>(count) + 1) return true;
    for (int index = 0; index <= count; ++index) {
        if (cursor_.IndexDefinitionChanged(cursor_.Table()->IndexFile().Descriptor(index),
                                           definition.Indexes[static_cast<std::size_t>(index)],
                                           definition.Fields))
            return true;
    }
    return false;
}

// One difference is enough, such as a StoredSize going from 20 to 30. For ChooseRestructurePath it
// means a rewrite of the records; for IndexDefinitionChanged, which asks about each key field it
// reaches, it means that the index has changed although its own definition has not.
bool TDataCursor::FieldDefinitionChanged(const TFieldDescriptor& oldField,
                                         const TFieldDescriptor& newField) {
    return oldField.FieldNumber != newField.FieldNumber ||
           oldField.FieldType != newField.FieldType || oldField.SubType != newField.SubType ||
           oldField.StoredSize != newField.StoredSize ||
           oldField.StoredDecimals != newField.StoredDecimals ||
           oldField.Required != newField.Required ||
           oldField.CaseConversion != newField.CaseConversion ||
           !platform::SameText(oldField.DefaultValue, newField.DefaultValue) ||
           !platform::SameText(oldField.MinValue, newField.MinValue) ||
           !platform::SameText(oldField.MaxValue, newField.MaxValue);
}

// A key field's own direction orders keys as much as the whole index's does: a change of it
// alone must rebuild the index, not be dropped with the descriptors.
bool TDataCursor::IndexDefinitionChanged(const TIndexDescriptor& oldIndex,
                                         const TIndexDefinition& newIndex,
                                         std::span<const TFieldDescriptor> newFields) const {
    RequireOpen();
    // Equal field counts are what makes reading newIndex.FieldNumbers[i] below stay in range.
    // KeyLength is compared as it stands, so the new definition must already carry its worked-out
    // length, or an unchanged index counts as changed. A new name is not looked at here.
    if (oldIndex.KeyLength != newIndex.KeyLength ||
        oldIndex.FieldCount != newIndex.FieldNumbers.size() ||
        oldIndex.Descending != newIndex.Descending ||
        oldIndex.CaseInsensitive != newIndex.CaseInsensitive ||
        oldIndex.Unique != newIndex.Unique || oldIndex.Compression != newIndex.Compression)
        return true;
    const TDataFile& file = table_->DataFile();
    for (std::size_t i = 0; i < oldIndex.FieldCount && i < kMaxIndexFields; ++i) {
        const std::uint16_t number = oldIndex.FieldNumbers[i];
        if (number == 0) break;
        if (newIndex.FieldNumbers[i] != number ||
            oldIndex.FieldDescending[i] != DescendingAt(newIndex, i))
            return true;
        const TFieldDescriptor* newField = FieldNumbered(newFields, number);
        // The index still names this field but the new definition no longer has it. That is an
        // error in the definition, not a change a rebuild could carry out, so it is raised instead
        // of returned as true.
        if (newField == nullptr) Raise(errInvalidField, std::to_string(number));
        TFieldDescriptor oldField;
        // A number the current table does not know counts as a change too. When
        // ChooseRestructurePath gets this far, its fields have already passed the same comparison;
        // the test matters to a caller that has not compared them first.
        if (!file.FindFieldByNumber(number, oldField) ||
            FieldDefinitionChanged(oldField, *newField))
            return true;
    }
    return false;
}

// The map from old numbers to new ones is completed before any index is touched, because an index
// may name fields in any order. Fields numbered 3 and 1 become 1 and 2, and an index on {1, 3}
// becomes {2, 1}. A number that no field carries stays as it is; if two fields share one, the
// later position wins.
void TDataCursor::RenumberFields(TTableDefinitionRequest& definition) {
    std::map<std::uint16_t, std::uint16_t> positions;
    for (std::size_t i = 0; i < definition.Fields.size(); ++i) {
        TFieldDescriptor& field = definition.Fields[i];
        positions[field.FieldNumber] = static_cast<std::uint16_t>(i + 1);
        field.FieldNumber = static_cast<std::uint16_t>(i + 1);
    }
    for (TIndexDefinition& index : definition.Indexes) {
        for (std::uint16_t& number : index.FieldNumbers) {
            const auto found = positions.find(number);
            if (found != positions.end()) number = found->second;
        }
    }
}

// ---- descriptors only --------------------------------------------------------------------------

void TTableRestructure::RewriteDescriptors(const TTableDefinitionRequest& definition) {
    // SetTableProperties, reached through StoreTableProperties, opens its own operation and write
    // scope inside these, so both must be able to nest. The inner block closes the write scope
    // before the operation is ended.
    TCursorOperation operation(cursor_);
    {
        TableWriteScope write(*cursor_.Table());
        const TIndexFile& file = cursor_.Table()->IndexFile();
        for (int index = 0; index <= file.SecondaryCount(); ++index) {
            const TIndexDefinition& wanted = definition.Indexes[static_cast<std::size_t>(index)];
            if (file.Descriptor(index).Name != wanted.Name)
                cursor_.SetIndexNameAndFields(index, wanted);
        }
        StoreFieldDescriptors(definition);
        // The properties go last: SetTableProperties finishes by writing the table's buffers and
        // saving the change counters, which then cover the index names and field descriptors set
        // above.
        StoreTableProperties(definition);
    }
    operation.End();
}

void TTableRestructure::StoreFieldDescriptors(const TTableDefinitionRequest& definition) {
    TDataFile& file = cursor_.Table()->DataFile();
    // Positions count from 1 and definition.Fields from 0, so position 1 is compared with
    // Fields[0]. The definition must hold at least as many fields as the file.
    for (std::uint16_t position = 1; position <= file.FieldCount(); ++position) {
        const TFieldDescriptor& wanted = definition.Fields[position - 1u];
        if (FieldTextsDiffer(file.GetFieldDescriptor(position), wanted))
            file.SetFieldDescriptor(position, wanted);
    }
}

void TTableRestructure::StoreTableProperties(const TTableDefinitionRequest& definition) {
    cursor_.SetTableProperties(definition.Password, definition.Description,
                               definition.UserMajorVersion, definition.UserMinorVersion,
                               definition.LastAutoIncValue);
}

// ---- services of restructuring -----------------------------------------------------------------

void TDataCursor::SetTableProperties(const std::string& password, const std::string& description,
                                     std::uint16_t userMajorVersion, std::uint16_t userMinorVersion,
                                     std::int32_t lastAutoIncValue) {
    TIndexBuilder(*this).RequireIndexBuilding();
    TCursorOperation operation(*this);
    {
        TableWriteScope write(*table_);
        // SetTableInfo takes the minor version before the major one, the reverse of this method's
        // own parameters. Both are 16-bit numbers, so the compiler would not notice them swapped.
        table_->DataFile().SetTableInfo(password, description, userMinorVersion, userMajorVersion,
                                        lastAutoIncValue);
        table_->WriteBuffers();
        SaveChangeCounters();
    }
    operation.End();
}

void TDataCursor::SetIndexDescriptor(int index, const TIndexDefinition& definition) {
    TIndexBuilder(*this).RequireIndexBuilding();
    TIndexFile& file = table_->IndexFile();
    // The primary index needs more cases because slot 0 may be empty. Field numbers {} or {0}
    // remove it; {2} sets a primary index where the table has none and replaces the descriptor
    // where it has one.
    if (index != kPrimaryIndex) {
        file.StoreDescriptor(index, definition);
    } else if (definition.FieldNumbers.empty() || definition.FieldNumbers.front() == 0) {
        file.DeleteIndex(kPrimaryIndex, false);
    } else if (!table_->HasPrimaryIndex()) {
        file.SetPrimaryIndex(definition);
    } else {
        file.StoreDescriptor(kPrimaryIndex, definition);
    }
    // The cursor selects its current index again, so that it does not go on working from the
    // descriptor just replaced.
    if (index == currentIndex_) SelectIndex(index);
}

void TDataCursor::SetIndexNameAndFields(int index, const TIndexDefinition& definition) {
    TIndexBuilder(*this).RequireIndexBuilding();
    table_->IndexFile().SetIndexNameAndFields(index, definition);
    if (index == currentIndex_) SelectIndex(index);
}

void TDataCursor::BackupIndexFile() {
    TIndexBuilder(*this).RequireIndexBuilding();
    table_->BackupIndexFile();
}

// With keepBackup the method stops after the file is restored: counters, range and position are
// left to the caller. Otherwise the range is dropped and the cursor ends on the first record in
// primary order, whatever index it was on before.
void TDataCursor::RestoreIndexFile(bool keepBackup, bool deleteBackup) {
    TIndexBuilder(*this).RequireIndexBuilding();
    table_->RestoreIndexFile(keepBackup, deleteBackup);
    if (keepBackup) return;
    TCursorOperation operation(*this);
    SaveChangeCounters();
    ResetRange();
    TIndexBuilder(*this).PositionAfterIndexChange(kPrimaryIndex);
    operation.End();
}

// A count of zero reports nothing, which also avoids dividing by it. The product is taken in 64
// bits because current * 100 no longer fits 32 bits from record 21,474,837 on. Record 1 of 3
// reports 33.
void TDataCursor::DoRestructureProgress(std::int32_t current, std::int32_t physicalCount) {
    if (!events_.RestructureProgress || physicalCount <= 0) return;
    events_.RestructureProgress(
        current, static_cast<std::int32_t>(std::int64_t{current} * 100 / physicalCount));
}

}  // namespace koralind::engine
