// The full rewrite of a restructure: every active record of the table is carried, field by
// field, into a new table of the new definition in the work directory, which then takes the
// table's place (table_swap.h). The old table is only read until the new one is complete, so a
// stopped or failed run leaves it as it was.
//
// Fields are matched by number: a new field whose number is that of a table field takes its
// value, converted to the new type, size and scale. The new table is created with its fields
// already numbered by position (RenumberFields), as every table's files must be, so it is a
// sound table from its first byte; the match is made before the numbers change.
//
// What a value that cannot be carried becomes: a dropped field, a BLOB into a non-BLOB field or a
// failed conversion leaves the new field as the new record starts it (its default, else null).
// A record the new table refuses is left out. Each such loss is put to the data-lost callback.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/format/convert_field_value.h"
#include "engine/format/data_header.h"
#include "engine/format/record_layout.h"
#include "engine/maint/record_transfer.h"
#include "engine/maint/table_restructure.h"
#include "engine/maint/table_swap.h"
#include "engine/maint/work_directory.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"

namespace koralind::engine {
namespace {

using TBuffer = std::vector<std::uint8_t>;

// A table field and the new field it goes to (numbered by position in the new table); none when
// the field is dropped.
struct TRestructureFieldMove {
    TFieldDescriptor From;
    std::optional<TFieldDescriptor> To;
};

std::vector<TRestructureFieldMove> PlanFieldMoves(std::span<const TFieldDescriptor> tableFields,
                                                  const TTableDefinitionRequest& definition,
                                                  const TTableDefinitionRequest& renumbered) {
    std::vector<TRestructureFieldMove> moves;
    for (const TFieldDescriptor& field : tableFields) {
        TRestructureFieldMove move{field, std::nullopt};
        for (std::size_t i = 0; i < definition.Fields.size(); ++i) {
            if (definition.Fields[i].FieldNumber == field.FieldNumber)
                move.To = renumbered.Fields[i];
        }
        moves.push_back(std::move(move));
    }
    return moves;
}

// Failures of the new table's files, not of one record: every later record would fail alike and
// the run would end as a table without its records. These end the run instead.
bool FailsWholeTable(std::uint16_t code) {
    constexpr std::uint16_t kCorruptionCategory = errHeaderCorrupt / 256;
    constexpr std::uint16_t kInputOutputCategory = errReadFailed / 256;
    constexpr std::uint16_t kOperatingSystemCategory = errInvalidPath / 256;
    const std::uint16_t category = code / 256;
    return category == kCorruptionCategory || category == kInputOutputCategory ||
           category == kOperatingSystemCategory || code == errTableFull;
}

// Frees the BLOBs opened for one record on every path.
class RecordBlobs {
public:
    RecordBlobs(TDataCursor& source, TDataCursor& target) : source_(source), target_(target) {}
    ~RecordBlobs() {
        target_.FreeBlobs(true);
        source_.FreeBlobs(true);
    }
    RecordBlobs(const RecordBlobs&) = delete;
    RecordBlobs& operator=(const RecordBlobs&) = delete;

private:
    TDataCursor& source_;
    TDataCursor& target_;
};

class RecordCarrier {
public:
    RecordCarrier(TDataCursor& source, TDataCursor& target,
                  std::vector<TRestructureFieldMove> moves, TDataLossQuestion& loss)
        : source_(source),
          target_(target),
          moves_(std::move(moves)),
          loss_(loss),
          from_(source.Table()->RecordSize(), 0),
          to_(target.GetRecordSize(), 0) {}

    // Every record, each followed by its progress; false when the callback stopped the run.
    bool CarryAll() {
        TDataFile& file = source_.Table()->DataFile();
        const std::int32_t count = file.RecordCount();
        for (std::int32_t number = 1; number <= count; ++number) {
            if (ReadActiveRecord(file, number, from_, source_.TableName()) && !CarryRecord())
                return false;
            source_.DoRestructureProgress(number, count);
        }
        return true;
    }

private:
    bool CarryRecord() {
        RecordBlobs blobs(source_, target_);
        target_.InitRecord(to_.data());
        bool idCarried = false;
        for (const TRestructureFieldMove& move : moves_) {
            if (!move.To) {
                if (!loss_.Accept(dlFieldDeletion, move.From.FieldName)) return false;
                continue;
            }
            if (!CarryField(move.From, *move.To, idCarried)) return false;
        }
        if (!idCarried)
            TDataCursor::SetRecordID(to_.data(), TDataCursor::GetRecordID(from_.data()));
        return Insert();
    }

    // A new auto-increment field's value is the record's logical id.
    bool CarryField(const TFieldDescriptor& from, const TFieldDescriptor& to, bool& idCarried) {
        bool isNull = false;
        std::array<std::uint8_t, kConvertBufferSize> value{};
        source_.GetTableField(from.FieldNumber, from_.data(), isNull, value.data());
        if (isNull) return true;
        if (from.FieldType == fldBlob) {
            if (to.FieldType != fldBlob) return loss_.Accept(dlFieldConversion, from.FieldName);
            TransferBlob(source_, from_, from, target_, to_, to);
            return true;
        }
        if (!ConvertFieldValue(static_cast<FieldType>(from.FieldType), from.Size, from.Decimals,
                               value, to.Decimals, to.Size, static_cast<FieldType>(to.FieldType)))
            return loss_.Accept(dlFieldConversion, from.FieldName);
        target_.SetTableField(to.FieldNumber, to_.data(), value.data());
        idCarried = idCarried || IsAutoIncField(to);
        return true;
    }

    // The record keeps its logical id: the new table's counter is set just below it, so that the
    // insert hands out that id whether or not the table has an auto-increment field.
    bool Insert() {
        TDataFile& file = target_.Table()->DataFile();
        const std::int32_t id = TDataCursor::GetRecordID(to_.data());
        const std::int32_t counter = file.LastAutoInc();
        if (id >= 1) file.SetLastAutoInc(id - 1);
        try {
            target_.InsertRecord(to_.data(), false);
            return true;
        } catch (const EOSTRELEngineError& error) {
            file.SetLastAutoInc(counter);
            if (FailsWholeTable(error.ErrorCode())) throw;
            return ReportRefusal(error);
        }
    }

    bool ReportRefusal(const EOSTRELEngineError& error) {
        switch (error.ErrorCode()) {
            case errDuplicateKey: {
                const std::string& index = error.IndexName();
                return loss_.Accept(dlKeyViolation,
                                    index.empty() ? std::string(kPrimaryIndexDisplayName) : index);
            }
            case errValueRequired:
            case errBelowMinimum:
            case errAboveMaximum:
                return loss_.Accept(dlValidityCheckFail, error.FieldName());
            default:
                return loss_.Accept(dlUnknown, std::string());
        }
    }

    TDataCursor& source_;
    TDataCursor& target_;
    std::vector<TRestructureFieldMove> moves_;
    TDataLossQuestion& loss_;
    TBuffer from_;
    TBuffer to_;
};

}  // namespace

void RewriteTable(TDataCursor& cursor, const TTableDefinitionRequest& definition, bool noBackup,
                  TDataLossQuestion& loss) {
    const bool inMemory = cursor.InMemory();
    TDataSession& session = cursor.Session();
    WorkDirectory work(session, inMemory, session.GetPrivateDir());
    const std::string newName = work->GetTempTableName(inMemory);
    NewTableFiles created(inMemory ? newName : work->Path() + newName, inMemory);
    TTableDefinitionRequest renumbered = definition;
    TDataCursor::RenumberFields(renumbered);
    renumbered.Overwrite = true;
    std::vector<TRestructureFieldMove> moves =
        PlanFieldMoves(cursor.Table()->TableFields(), definition, renumbered);
    {
        TDataCursor target(*work);
        target.SetTableName(newName);
        target.SetExclusive(true);
        target.SetInMemory(inMemory);
        created.Arm();
        target.CreateTable(renumbered);
        target.Open();
        target.SetSuppressAutoIncValues(true);
        target.SetIndexNumber(TDataCursor::kPhysicalOrder);
        RecordCarrier carrier(cursor, target, std::move(moves), loss);
        if (!carrier.CarryAll()) return;
        target.Table()->DataFile().SetLastAutoInc(definition.LastAutoIncValue);
        target.Close();
    }
    cursor.Close();
    SwapInNewTable(cursor, *work, created.Base(), !noBackup && !inMemory);
    created.Disarm();
}

}  // namespace koralind::engine
