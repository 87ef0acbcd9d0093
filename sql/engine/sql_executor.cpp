// Running prepared SELECT, INSERT, UPDATE and DELETE statements: the rows of a SELECT into its
// result table (or its source cursor lent as a live result), and the data-changing loops with
// progress, intermediate commits and the statement's own transaction.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/base/bcd.h"
#include "engine/base/engine_settings.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/filter_columns.h"
#include "engine/expr/expression_evaluator.h"
#include "engine/format/convert_field_value.h"
#include "engine/format/field_types.h"
#include "engine/sort/record_sort.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_table.h"
#include "sql/engine/aggregates.h"
#include "sql/engine/commit_interval.h"
#include "sql/engine/data_query.h"
#include "sql/engine/field_copies.h"
#include "sql/engine/query_columns.h"
#include "sql/engine/query_statement.h"
#include "sql/engine/source_table.h"
#include "sql/engine/sql_error.h"
#include "sql/engine/sql_planner.h"
#include "sql/engine/table_join.h"
#include "sql/engine/write_batch.h"

namespace koralind::sql {

using namespace engine;

namespace {

constexpr std::int32_t kBlobReadWrite = 2;
constexpr std::size_t kFirstRowsReservation = std::size_t{64} << 20;

std::uint16_t Percent(std::int64_t current, std::int64_t total) {
    if (total <= 0) return 100;
    return static_cast<std::uint16_t>(std::min<std::int64_t>(current * 100 / total, 100));
}

// The bytes of a value that go into a BLOB. A text (string or memo) value's buffer is as long
// as the type checker's size, which counts the declared sizes of its parts: the zeros that pad
// it after the text are not part of it.
std::int32_t BlobValueLength(const TExpToken& value) {
    std::int32_t length = std::clamp(value.Size - 1, 0, value.Capacity());
    const bool text =
        value.Type == fldString || (value.Type == fldBlob && value.Subtype == fldstMemo);
    if (!text) return length;
    while (length > 0 && value.Data()[length - 1] == 0) --length;
    return length;
}

// Writes a whole value into the BLOB field of a record buffer through a newly opened BLOB.
void WriteBlobValue(TDataCursor& cursor, std::uint16_t field, std::uint8_t* record,
                    const TExpToken& value) {
    Check(cursor.OpenBlob(field, record, true, false, kBlobReadWrite));
    Check(cursor.TruncateBlob(field, record, false, 0));
    const std::int32_t length = BlobValueLength(value);
    if (length > 0) Check(cursor.WriteBlob(field, record, false, length, value.Data(), 0));
}

// The value converted to the field's stored form; false when it does not convert.
bool ToFieldValue(const TExpToken& value, const TFieldDescriptor& field,
                  std::array<std::uint8_t, kConvertBufferSize>& stored) {
    stored.fill(0);
    const std::size_t size = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(value.Size, 0)), kConvertBufferSize - 1);
    std::memcpy(stored.data(), value.Data(), std::min<std::size_t>(size, value.Capacity()));
    if (value.Type == field.FieldType) return true;
    std::span<std::uint8_t, kConvertBufferSize> span(stored);
    return ConvertFieldValue(static_cast<FieldType>(value.Type), value.Size, value.Scale, span,
                             field.Decimals, field.Size == 0 ? field.StoredSize : field.Size,
                             static_cast<FieldType>(field.FieldType));
}

// The value of an aggregate's argument for one row in the aggregate column's type.
bool AggregateRowValue(const TResultField& column, const TExpToken* argument,
                       std::array<std::uint8_t, kConvertBufferSize>& stored) {
    stored.fill(0);
    if (column.Aggregate == akCount) {
        if (argument != nullptr && argument->IsNull) return false;
        const std::int32_t one = 1;
        std::memcpy(stored.data(), &one, sizeof one);
        return true;
    }
    if (argument->IsNull) return false;
    if (column.Aggregate == akAvg) {
        double number = 0;
        switch (argument->Type) {
            case fldSmallInt:
                number = argument->Read<std::int16_t>();
                break;
            case fldWord:
                number = argument->Read<std::uint16_t>();
                break;
            case fldBCD:
                number = BCDToFloat(argument->Read<std::int64_t>());
                break;
            case fldFloat:
            case fldTimestamp:
                number = argument->Read<double>();
                break;
            default:
                number = argument->Read<std::int32_t>();
                break;
        }
        std::memcpy(stored.data(), &number, sizeof number);
        return true;
    }
    if (column.Aggregate == akSum && argument->Type == fldSmallInt) {
        const std::int32_t widened = argument->Read<std::int16_t>();
        std::memcpy(stored.data(), &widened, sizeof widened);
        return true;
    }
    const std::size_t size = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(argument->Size, 0)), kConvertBufferSize - 1);
    std::memcpy(stored.data(), argument->Data(), std::min<std::size_t>(size, argument->Capacity()));
    return true;
}

// Takes a source table's shared read lock for the run and gives it back however it ends.
class TSourceReadLocks {
public:
    explicit TSourceReadLocks(TDataQuery& query) {
        if (!query.Options.WithLocks) return;
        for (const auto& table : query.SourceTables) {
            table->Cursor->BeginRead();
            locked_.push_back(table->Cursor.get());
        }
    }
    ~TSourceReadLocks() {
        for (TDataCursor* cursor : locked_) {
            try {
                cursor->EndRead();
            } catch (...) {
                // Nothing can report a failure here; the lock goes with the table.
            }
        }
    }
    TSourceReadLocks(const TSourceReadLocks&) = delete;
    TSourceReadLocks& operator=(const TSourceReadLocks&) = delete;

private:
    std::vector<TDataCursor*> locked_;
};

// The BLOB buffers opened on the source cursors while a combination was read, released after
// each combination and on every way out.
class TSourceBlobRelease {
public:
    explicit TSourceBlobRelease(TDataQuery& query) : query_(query) {}
    ~TSourceBlobRelease() {
        try {
            Release();
        } catch (...) {
        }
    }
    TSourceBlobRelease(const TSourceBlobRelease&) = delete;
    TSourceBlobRelease& operator=(const TSourceBlobRelease&) = delete;
    void Release() {
        if (!query_.Plan.AnyBlob) return;
        for (const auto& table : query_.SourceTables) {
            if (table->Cursor->OpenBlobCount() == 0) continue;
            table->Cursor->RestoreBlobFields(table->Record.data(), false);
            table->Cursor->FreeBlobs(true);
        }
    }

private:
    TDataQuery& query_;
};

}  // namespace

class TQueryExecutor {
public:
    static TDataCursor* Execute(TDataQuery& query) {
        if (!query.Plan.Prepared) RaiseSqlError("The statement has not been prepared");
        switch (query.Kind) {
            case qkSelect:
                // The INSERT walks this SELECT itself when it runs.
                if (query.Plan.RowsGoToInsert) return nullptr;
                return ExecuteSelectStatement(query);
            case qkInsert:
                TQueryPlanner::ResetFilters(query);
                TQueryPlanner::CheckUpdateValues(query);
                if (query.InsertSelect != nullptr) {
                    RunDataChange(query);
                } else {
                    ExecuteInsertValues(query);
                }
                return nullptr;
            case qkUpdate:
            case qkDelete:
                TQueryPlanner::ResetFilters(query);
                TQueryPlanner::CheckConditions(query);
                TQueryPlanner::CheckUpdateValues(query);
                RunDataChange(query);
                return nullptr;
            default:
                return nullptr;
        }
    }

private:
    // Before a SELECT's rows are read: the filters and conditions of this execution.
    static void StartSelect(TDataQuery& query) {
        TQueryPlanner::ResetFilters(query);
        // The values an outer query looks up in this sub-select's rows are gathered anew.
        query.Plan.SubSelectProbe.Reset();
        TQueryPlanner::CheckConditions(query);
    }

    static TDataCursor* ExecuteSelectStatement(TDataQuery& query) {
        StartSelect(query);
        if (query.Live) {
            TDataCursor& cursor = *query.Plan.DrivingTable->Cursor;
            cursor.SetIndexNumber(query.Plan.LiveIndex == TDataCursor::kPhysicalOrder
                                      ? TDataCursor::kPhysicalOrder
                                      : query.Plan.LiveIndex);
            TQueryPlanner::SplitWhereClause(query, 0);
            cursor.First();
            query.RowsAffected = cursor.GetRecordCount();
            return &cursor;
        }
        TDataCursor& result = *query.resultCursor_;
        {
            TSourceReadLocks locks(query);
            while (result.FilterCount() > 0) result.DropFilter(result.FilterAt(0));
            result.EmptyTable();
            ChooseFiltersAndOrder(query);
            if (query.Plan.OneRowAggregate) {
                ExecuteAggregateSelect(query);
            } else {
                ExecuteSelect(query);
            }
        }
        result.First();
        result.Refresh();
        query.RowsAffected = result.GetRecordCount();
        return &result;
    }

    static void ChooseFiltersAndOrder(TDataQuery& query) {
        TQueryPlanner::SplitWhereClause(query, 1);
        TSourceTable* smallest = nullptr;
        if (query.SourceTables.size() > 1 && TQueryPlanner::ShouldReorderJoins(query, smallest))
            TQueryPlanner::ReorderJoins(query, *smallest);
        TQueryPlanner::SplitWhereClause(query, 0);
        TQueryPlanner::PlaceJoinResidual(query);
    }

    static bool Passes(TDataQuery& query) {
        TQueryPlan& plan = query.Plan;
        if (plan.ResidualTest && !plan.ResidualTest.HoldsOnRows(query)) return false;
        if (plan.RowCondition && !plan.RowCondition.HoldsOnRows(query)) return false;
        return true;
    }

    // The progress of a walk over the driving table: a report (to the reporter's callback, the
    // walked query's own by default) each time it reaches a new driving record.
    class TWalkProgress {
    public:
        explicit TWalkProgress(TDataQuery& walked) : TWalkProgress(walked, walked) {}
        TWalkProgress(TDataQuery& walked, const TDataQuery& reporter)
            : query_(reporter), driving_(*walked.Plan.DrivingTable), cursor_(*driving_.Cursor) {}
        // A driving table with joins has read its first record in the rewind; one without
        // has read none yet, whatever number its cursor shows before the first record.
        void Start() {
            const bool readOne = !driving_.Joins.empty();
            lastRecord_ = readOne ? cursor_.GetRecNo() : -1;
            counter_ = readOne ? 1 : 0;
        }
        void Step(bool& abort) {
            const std::int32_t record = cursor_.GetRecNo();
            if (record == lastRecord_) return;
            ++counter_;
            lastRecord_ = record;
            query_.ReportProgress(counter_, Percent(counter_, cursor_.GetRecordCount()), abort);
        }
        void Finish() {
            const std::int32_t total = cursor_.GetRecordCount();
            if (total == counter_) return;
            bool abort = false;
            query_.ReportProgress(total, 100, abort);
        }

    private:
        const TDataQuery& query_;
        TSourceTable& driving_;
        TDataCursor& cursor_;
        std::int32_t lastRecord_ = 0;
        std::int32_t counter_ = 0;
    };

    // The values of a statement's expressions (result columns, inserted values) as evaluating
    // each against columns and the record would give them. A plain column is read straight into
    // a node kept for the whole run, one per slot, instead of a new node copied from the tree for
    // every value; any other expression is evaluated.
    class TColumnValues {
    public:
        TColumnValues(const TDataQuery& query, TColumnSource& columns, std::size_t slots)
            : language_(LanguageOf(query)), columns_(columns), cells_(slots) {}
        const TExpToken& Value(std::size_t slot, const TExpToken& node, const void* record) {
            if (node.Kind != ekColumn) {
                evaluated_ =
                    EvaluateExpression(node, record, &columns_, language_.Language, language_.Sort);
                return *evaluated_;
            }
            ExpTokenPtr& cell = cells_[slot];
            if (!cell) {
                cell = NewExpToken();
                cell->Assign(node);
                cell->First = cell->Second = cell->Third = nullptr;
            }
            columns_.ReadColumn(record, *cell);
            return *cell;
        }

    private:
        TQueryLanguage language_;
        TColumnSource& columns_;
        std::vector<ExpTokenPtr> cells_;
        ExpTokenPtr evaluated_;
    };

    // The current combination's values into a result row that starts from the defaults.
    static void FillResultRow(TDataQuery& query, TColumnValues& values, std::uint8_t* row) {
        TDataCursor& result = *query.resultCursor_;
        result.InitRecord(row);
        for (std::size_t i = 0; i < query.ResultFields.size(); ++i) {
            const TResultField* column = query.ResultFields[i].get();
            const auto number = static_cast<std::uint16_t>(column->ResultFieldNumber);
            std::array<std::uint8_t, kConvertBufferSize> stored{};
            if (column->Aggregate != akNone) {
                const TExpToken* argument = nullptr;
                if (column->SourceColumn != "*" || column->Aggregate != akCount)
                    argument = &values.Value(i, *column->Expression->First, nullptr);
                if (AggregateRowValue(*column, argument, stored)) {
                    result.SetField(number, row, true, stored.data());
                } else {
                    result.SetField(number, row, true, nullptr);
                }
                continue;
            }
            const TExpToken* value = &values.Value(i, *column->Expression, nullptr);
            if (value->IsNull) {
                if (column->Computed) result.SetField(number, row, true, nullptr);
                continue;
            }
            if (column->ResultType == fldBlob) {
                WriteBlobValue(result, number, row, *value);
                continue;
            }
            const std::size_t size = std::min<std::size_t>(
                static_cast<std::size_t>(std::max(value->Size, 0)), kConvertBufferSize - 1);
            std::memcpy(stored.data(), value->Data(),
                        std::min<std::size_t>(size, static_cast<std::size_t>(value->Capacity())));
            result.SetField(number, row, true, stored.data());
        }
    }

    // The rows of a canned SELECT, kept in memory while they fit the engine's budget, then
    // sorted there and written to the result table at once. Past the budget, the rows held are
    // sorted by the first sort request and set aside in runs, and from then on every external
    // run's size of rows; the runs are merged into the result table at the end, and the other
    // requests sort it there. A single table's rows are known not to fit before the first is
    // read: they are set aside a run's size at a time from the start, never filling the budget.
    // A row with a BLOB, or a named result table, goes to the result table one by one and is
    // sorted in the file.
    class TResultRows {
    public:
        explicit TResultRows(TDataQuery& query)
            : result_(*query.resultCursor_),
              size_(result_.GetRecordSize()),
              budget_(CurrentEngineSettings().resultRowsInMemoryBytes),
              requests_(SortRequests(query)) {
            inMemory_ = budget_ > 0 && !query.Plan.AnyBlob && query.TableName.empty() &&
                        size_ == result_.Table()->RecordSize();
            setAsideAt_ = budget_;
            if (inMemory_ && query.SourceTables.size() == 1) {
                const std::int64_t rows = query.Plan.DrivingTable->Cursor->GetRecordCount();
                if (rows * static_cast<std::int64_t>(size_) > budget_) setAsideAt_ = RunBytes();
            }
        }
        std::int32_t Count() const {
            if (!inMemory_) return result_.GetPhysicalRecordCount();
            return setAside_ + static_cast<std::int32_t>(rows_.size() / size_);
        }
        void Add(std::uint8_t* row) {
            if (!inMemory_) {
                result_.InsertRecord(row, false);
                return;
            }
            if (!rows_.empty() && static_cast<std::int64_t>(rows_.size() + size_) > setAsideAt_)
                SetAside();
            // The first reservation takes address space for the whole budget (up to a bound):
            // only the pages the rows fill are ever touched, and no row is copied again as they
            // grow. Past it the buffer doubles, never past the budget.
            if (rows_.size() + size_ > rows_.capacity()) {
                const std::size_t grown =
                    rows_.capacity() == 0 ? kFirstRowsReservation : rows_.capacity() * 2;
                rows_.reserve(
                    std::min(std::max(grown, size_), static_cast<std::size_t>(setAsideAt_)));
            }
            rows_.insert(rows_.end(), row, row + size_);
        }
        // After the last row.
        void Finish() {
            if (!inMemory_) {
                for (const TSortRequest& request : requests_) result_.SortRecords(request);
                return;
            }
            if (runs_ == nullptr) {
                result_.WriteSortedRows(requests_, rows_);
                return;
            }
            result_.FinishSortedRowRuns(*runs_, rows_);
            runs_.reset();
            // The batch's room goes before the table is sorted again.
            rows_.shrink_to_fit();
            for (std::size_t i = 1; i < requests_.size(); ++i) result_.SortRecords(requests_[i]);
        }

    private:
        // Without a sort request the runs keep the order the rows came in.
        void SetAside() {
            if (runs_ == nullptr)
                runs_ = result_.StartSortedRowRuns(requests_.empty() ? TSortRequest()
                                                                     : requests_.front());
            setAside_ += static_cast<std::int32_t>(rows_.size() / size_);
            runs_->AddBatch(rows_);
            if (setAsideAt_ > RunBytes()) {
                setAsideAt_ = RunBytes();
                rows_.shrink_to_fit();
            }
        }
        std::int64_t RunBytes() const {
            return std::min(budget_, CurrentExternalSortSettings().runBytes);
        }

        TDataCursor& result_;
        std::size_t size_;
        std::int64_t budget_;
        std::int64_t setAsideAt_ = 0;
        std::vector<TSortRequest> requests_;
        bool inMemory_ = false;
        std::vector<std::uint8_t> rows_;
        std::unique_ptr<TSortedRowRuns> runs_;
        std::int32_t setAside_ = 0;
    };

    static void ExecuteSelect(TDataQuery& query) {
        TDataCursor& result = *query.resultCursor_;
        std::vector<std::uint8_t> row(result.GetRecordSize(), 0);
        TResultRows rows(query);
        TSourceTable& driving = *query.Plan.DrivingTable;
        TSourceBlobRelease blobs(query);
        TWalkProgress progress(query);
        TQueryColumns columns(query);
        TColumnValues values(query, columns, query.ResultFields.size());
        if (driving.Rewind()) {
            progress.Start();
            bool abort = false;
            while (!abort && driving.Advance()) {
                progress.Step(abort);
                if (Passes(query)) {
                    // Checked before the row is filled: a row not inserted holds no open BLOB.
                    if (query.MaxRowCount >= 0 && rows.Count() >= query.MaxRowCount) {
                        blobs.Release();
                        break;
                    }
                    FillResultRow(query, values, row.data());
                    rows.Add(row.data());
                }
                blobs.Release();
            }
            rows.Finish();
        }
        progress.Finish();
    }

    static void ExecuteAggregateSelect(TDataQuery& query) {
        TDataCursor& result = *query.resultCursor_;
        std::vector<std::uint8_t> row(result.GetRecordSize(), 0);
        std::vector<std::uint8_t> accumulator(result.GetRecordSize(), 0);
        result.ClearRecord(accumulator.data());
        TSourceTable& driving = *query.Plan.DrivingTable;
        if (query.Plan.CountAllShortcut) {
            const std::int32_t count = driving.Cursor->GetRecordCount();
            result.SetField(1, accumulator.data(), true,
                            reinterpret_cast<const std::uint8_t*>(&count));
            bool abort = false;
            query.ReportProgress(count, 100, abort);
        } else {
            TSourceBlobRelease blobs(query);
            TWalkProgress progress(query);
            TQueryColumns columns(query);
            TColumnValues values(query, columns, query.ResultFields.size());
            if (driving.Rewind()) {
                progress.Start();
                bool abort = false;
                while (!abort && driving.Advance()) {
                    progress.Step(abort);
                    if (Passes(query)) {
                        FillResultRow(query, values, row.data());
                        AccumulateGroupRow(query, false, row.data(), accumulator.data());
                    }
                    blobs.Release();
                }
            }
            progress.Finish();
        }
        if (query.Options.AvgUsed) FinishAverages(query, accumulator.data());
        result.InsertRecord(accumulator.data(), false);
    }

    static TFieldDescriptor SortField(TDataQuery& query, int resultNumber, bool descending) {
        TFieldDescriptor field =
            query.resultCursor_->GetFieldDesc(static_cast<std::uint16_t>(resultNumber));
        field.Descending = descending;
        return field;
    }

    // The sorts of the result in turn: DISTINCT or the grouping, then ORDER BY.
    static std::vector<TSortRequest> SortRequests(TDataQuery& query) {
        std::vector<TSortRequest> requests;
        const TSelectOptions& options = query.Options;
        if (options.Distinct) {
            TSortRequest request;
            for (const auto& column : query.ResultFields)
                request.Fields.push_back(SortField(query, column->ResultFieldNumber, false));
            request.Distinct = true;
            requests.push_back(std::move(request));
        } else if (options.HasGroupBy && !query.Plan.OneRowAggregate) {
            TSortRequest request;
            for (const auto& item : query.GroupByFields)
                request.Fields.push_back(SortField(query, item->ColumnNumber, false));
            request.GroupFolding = true;
            request.Query = &query;
            request.Accumulate = [](void* self, bool first, std::uint8_t* source,
                                    std::uint8_t* target) {
                AccumulateGroupRow(*static_cast<TDataQuery*>(self), first, source, target);
            };
            request.FinishOn = options.AvgUsed;
            request.Finish = [](void* self, std::uint8_t* row) {
                FinishAverages(*static_cast<TDataQuery*>(self), row);
            };
            request.HavingOn = options.HasHaving;
            request.Having = [](void* self, std::uint8_t* row) {
                TDataQuery& owner = *static_cast<TDataQuery*>(self);
                TDataCursor& cursor = *owner.ResultCursor();
                TFilterColumns columns(cursor, *cursor.Table());
                const TQueryLanguage language = LanguageOf(owner);
                return ConditionHolds(*EvaluateExpression(*owner.Having, row, &columns,
                                                          language.Language, language.Sort));
            };
            requests.push_back(std::move(request));
        }
        if (options.HasOrderBy && !query.Plan.OrderBySatisfied) {
            TSortRequest request;
            for (const auto& item : query.OrderByFields)
                request.Fields.push_back(SortField(query, item->ColumnNumber, item->Descending));
            request.CaseInsensitive = options.OrderByNoCase;
            requests.push_back(std::move(request));
        }
        return requests;
    }

    // Stores a value into a field of record: NULL as NULL, a BLOB through a newly opened BLOB,
    // any other type converted to the field's when it differs.
    static void StoreValue(TDataQuery& query, TDataCursor& cursor, const TFieldDescriptor& field,
                           const TExpToken& value, const std::string& text,
                           std::string_view statement, std::uint8_t* record) {
        if (value.IsNull) {
            cursor.SetField(field.FieldNumber, record, true, nullptr);
            return;
        }
        if (field.FieldType == fldBlob) {
            WriteBlobValue(cursor, field.FieldNumber, record, value);
            return;
        }
        std::array<std::uint8_t, kConvertBufferSize> stored{};
        if (!ToFieldValue(value, field, stored)) {
            RaiseSqlError("Type mismatch between column " + field.FieldName +
                          " and constant value " + text + " in " + std::string(statement) +
                          " statement");
        }
        (void)query;
        cursor.SetField(field.FieldNumber, record, true, stored.data());
    }

    static void ExecuteInsertValues(TDataQuery& query) {
        TSourceTable& target = *query.Plan.DrivingTable;
        TDataCursor& cursor = *target.Cursor;
        if (cursor.HasAutoIncField()) cursor.SetSuppressAutoIncValues(query.TableOptions.NoAutoInc);
        query.RowsAffected = 0;
        cursor.InitRecord(target.Record.data());
        for (std::size_t i = 0; i < query.Plan.Targets.size(); ++i) {
            const TUpdateValue& value = *query.UpdateValues[i];
            ExpTokenPtr result = EvaluateOnRows(query, *value.Expression);
            StoreValue(query, cursor, query.Plan.Targets[i].Field, *result, value.Text, "INSERT",
                       target.Record.data());
        }
        cursor.InsertRecord(target.Record.data(), false);
        query.RowsAffected = 1;
    }

    // The statement's own transaction on the target's directory, unless the application has
    // one open; commits at the interval and at the end, rolls back on an error.
    class TStatementTransaction {
    public:
        TStatementTransaction(TDataQuery& query, TDataCursor& target)
            : directory_(target.Directory()),
              target_(target),
              batch_(*target.Table(), DefaultCommitInterval(target.GetRecordSize())) {
            interval_ = query.TableOptions.CommitInterval;
            if (directory_.InTransaction()) {
                commitsAtInterval_ = query.Given.CommitInterval && interval_ > 0;
                return;
            }
            if (!query.Given.CommitInterval || interval_ <= 0)
                interval_ = DefaultCommitInterval(target.GetRecordSize());
            directory_.StartTransaction();
            owned_ = true;
            commitsAtInterval_ = true;
        }
        ~TStatementTransaction() {
            try {
                batch_.End();
            } catch (...) {
            }
            if (!owned_) return;
            try {
                directory_.Rollback();
            } catch (...) {
            }
        }
        TStatementTransaction(const TStatementTransaction&) = delete;
        TStatementTransaction& operator=(const TStatementTransaction&) = delete;

        void RowWritten(std::int32_t rows) {
            if (!commitsAtInterval_ || interval_ <= 0 || rows % interval_ != 0) {
                batch_.RowWritten();
                return;
            }
            batch_.End();
            directory_.Commit(false);
            target_.TableChanged();
        }
        // A commit that fails leaves the transaction to the destructor's rollback: the
        // directory would otherwise stay in it, and every later statement would write into a
        // transaction nobody ends.
        void Finish() {
            batch_.End();
            if (!owned_) return;
            directory_.Commit(true);
            owned_ = false;
        }

    private:
        TDataDirectory& directory_;
        TDataCursor& target_;
        TWriteBatch batch_;
        std::int32_t interval_ = 0;
        bool owned_ = false;
        bool commitsAtInterval_ = false;
    };

    static void RunDataChange(TDataQuery& query) {
        TSourceTable& target = *query.SourceTables.front();
        TDataCursor& cursor = *target.Cursor;
        if (query.Kind != qkDelete && cursor.HasAutoIncField())
            cursor.SetSuppressAutoIncValues(query.TableOptions.NoAutoInc);
        if (query.Kind != qkInsert) {
            // Physical order: a record whose key changes does not come round again.
            cursor.SetIndexNumber(TDataCursor::kPhysicalOrder);
            ChooseFiltersAndOrder(query);
        }
        TStatementTransaction transaction(query, cursor);
        query.RowsAffected = 0;
        std::int32_t written = 0;
        std::int32_t read = 0;
        bool abort = false;
        if (query.Kind == qkInsert && query.InsertSelect->Plan.RowsGoToInsert) {
            InsertWalkedRows(query, transaction, written);
        } else if (query.Kind == qkInsert) {
            TDataCursor& source = *query.InsertSelect->ResultCursor();
            const std::int32_t total = source.GetRecordCount();
            std::vector<std::uint8_t> row(source.GetRecordSize(), 0);
            TFilterColumns columns(source, *source.Table());
            TColumnValues values(query, columns, query.Plan.Targets.size());
            const TFieldCopies copies(query);
            source.First();
            while (!abort && source.Next(row.data()) == 0) {
                ++read;
                query.ReportProgress(read, Percent(read, total), abort);
                if (!InsertCopiedRow(query, copies, row.data()))
                    InsertRow(query, values, row.data());
                transaction.RowWritten(++written);
                query.RowsAffected = written;
            }
            FinishProgress(query, total, read);
        } else {
            const std::int32_t total = cursor.GetRecordCount();
            TSourceBlobRelease blobs(query);
            if (target.Rewind()) {
                while (!abort && target.Advance()) {
                    ++read;
                    query.ReportProgress(read, Percent(read, total), abort);
                    if (!Passes(query)) continue;
                    if (query.Kind == qkUpdate) {
                        UpdateCurrent(query, target);
                    } else {
                        cursor.DeleteRecord(target.Record.data(), false);
                    }
                    blobs.Release();
                    transaction.RowWritten(++written);
                    query.RowsAffected = written;
                }
            }
            FinishProgress(query, total, read);
        }
        transaction.Finish();
        query.RowsAffected = written;
    }

    // One row into the target, each value read from a row of the SELECT's result.
    static void InsertRow(TDataQuery& query, TColumnValues& values, const std::uint8_t* row) {
        TSourceTable& target = *query.SourceTables.front();
        TDataCursor& cursor = *target.Cursor;
        cursor.InitRecord(target.Record.data());
        for (std::size_t i = 0; i < query.Plan.Targets.size(); ++i) {
            const TUpdateValue& value = *query.UpdateValues[i];
            StoreValue(query, cursor, query.Plan.Targets[i].Field,
                       values.Value(i, *value.Expression, row), value.Text, "INSERT",
                       target.Record.data());
        }
        cursor.InsertRecord(target.Record.data(), false);
    }

    // One row copied from the source rows into the target; false when it must go the full way.
    static bool InsertCopiedRow(TDataQuery& query, const TFieldCopies& copies,
                                const std::uint8_t* liveRow) {
        if (!copies.CoverRow()) return false;
        TSourceTable& target = *query.SourceTables.front();
        target.Cursor->InitRecord(target.Record.data());
        if (!copies.Copy(liveRow, target.Record.data())) return false;
        target.Cursor->InsertRecord(target.Record.data(), false);
        return true;
    }

    // The SELECT walked here: each combination that passes is made the result row it would
    // have been, in a buffer instead of the result table, and goes to the target from there, so
    // that its values convert exactly as when read back from that table. A row whose values all
    // pass unchanged on that way is copied from the source rows straight into the target record.
    static void InsertWalkedRows(TDataQuery& query, TStatementTransaction& transaction,
                                 std::int32_t& written) {
        TDataQuery& select = *query.InsertSelect;
        StartSelect(select);
        TSourceReadLocks locks(select);
        ChooseFiltersAndOrder(select);
        TDataCursor& result = *select.resultCursor_;
        std::vector<std::uint8_t> row(result.GetRecordSize(), 0);
        TFilterColumns resultColumns(result, *result.Table());
        TColumnValues values(query, resultColumns, query.Plan.Targets.size());
        TQueryColumns sourceColumns(select);
        TColumnValues sourceValues(select, sourceColumns, select.ResultFields.size());
        const TFieldCopies copies(query);
        TSourceBlobRelease blobs(select);
        TWalkProgress progress(select, query);
        TSourceTable& driving = *select.Plan.DrivingTable;
        if (driving.Rewind()) {
            progress.Start();
            bool abort = false;
            while (!abort && driving.Advance()) {
                progress.Step(abort);
                if (Passes(select)) {
                    if (!InsertCopiedRow(query, copies, nullptr)) {
                        FillResultRow(select, sourceValues, row.data());
                        InsertRow(query, values, row.data());
                    }
                    transaction.RowWritten(++written);
                    query.RowsAffected = written;
                }
                blobs.Release();
            }
        }
        progress.Finish();
    }

    static void FinishProgress(TDataQuery& query, std::int32_t total, std::int32_t read) {
        if (total == read) return;
        bool abort = false;
        query.ReportProgress(total, 100, abort);
    }

    static void UpdateCurrent(TDataQuery& query, TSourceTable& target) {
        TDataCursor& cursor = *target.Cursor;
        cursor.LockRecord(0);
        try {
            for (std::size_t i = 0; i < query.Plan.Targets.size(); ++i) {
                const TUpdateValue& value = *query.UpdateValues[i];
                ExpTokenPtr result = EvaluateOnRows(query, *value.Expression);
                StoreValue(query, cursor, query.Plan.Targets[i].Field, *result, value.Text,
                           "UPDATE", target.Record.data());
            }
            cursor.ModifyRecord(target.Record.data(), true, false);
        } catch (...) {
            try {
                cursor.UnlockRecord(0);
            } catch (...) {
            }
            throw;
        }
    }
};

void TDataQuery::PrepareDataQuery() {
    TQueryPlanner::Prepare(*this);
}

TDataCursor* TDataQuery::ExecuteDataQuery() {
    return TQueryExecutor::Execute(*this);
}

}  // namespace koralind::sql
