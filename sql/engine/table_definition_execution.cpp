// Running the data definition statements on the target cursor: table creation, index building
// and deletion, restructure and table deletion are the engine cursor's; this file turns the
// parsed definitions into the cursor's field and index definitions.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/path_helpers.h"
#include "engine/cursor/data_cursor.h"
#include "engine/maint/table_swap.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/table_definition_check.h"
#include "platform/text_compare.h"
#include "sql/engine/data_query.h"
#include "sql/engine/query_statement.h"
#include "sql/engine/source_table.h"
#include "sql/engine/sql_error.h"

namespace koralind::sql {

using namespace engine;

namespace {

// The table's options, taking the statement's where it wrote them.
void TakeTableOptions(const TDataCursor& cursor, const TGivenOptions& given,
                      TTableOptions& options) {
    if (!given.Encrypted) {
        options.Encrypted = cursor.GetEncrypted();
        options.Password = cursor.GetPassword();
    }
    if (!given.Language) options.LanguageID = cursor.GetLanguageID();
    if (!given.Sort) options.SortID = cursor.GetSortID();
    if (!given.BlobBlockSize) options.BlobBlockSize = cursor.GetBlobBlockSize();
    if (!given.Description) options.Description = cursor.GetDescription();
    if (!given.UserMajorVersion) options.UserMajorVersion = cursor.GetUserMajorVersion();
    if (!given.UserMinorVersion) options.UserMinorVersion = cursor.GetUserMinorVersion();
}

// A primary key is checked as one: a key column the fields lack is refused rather than ending
// the key there, which would silently shorten the key or drop it with the column.
void SetIndexes(TTableDefinitionRequest& request, std::vector<TIndexDefinition> indexes) {
    request.Indexes = std::move(indexes);
    request.AllowNoPrimaryIndex = request.Indexes.front().FieldNumbers.empty();
}

TTableDefinitionRequest RequestWithOptions(const TTableOptions& options) {
    TTableDefinitionRequest request;
    request.LanguageID = options.LanguageID;
    request.SortID = options.SortID;
    request.Encrypted = options.Encrypted;
    request.Password = options.Password;
    request.Description = options.Description;
    request.BlobBlockSize = options.BlobBlockSize;
    request.UserMajorVersion = options.UserMajorVersion;
    request.UserMinorVersion = options.UserMinorVersion;
    return request;
}

std::vector<TFieldDescriptor>::iterator FindColumn(std::vector<TFieldDescriptor>& fields,
                                                   std::string_view name) {
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const auto& field) {
        return platform::SameText(field.FieldName, name);
    });
    if (found == fields.end()) RaiseSqlError(ColumnNotFoundMessage(name));
    return found;
}

// Applies the column alterations of ALTER TABLE in the order written to the working list.
class ColumnAlterations {
public:
    explicit ColumnAlterations(std::vector<TFieldDescriptor>& fields) : fields_(fields) {
        for (const TFieldDescriptor& field : fields_)
            highest_ = std::max(highest_, field.FieldNumber);
    }

    void Apply(TCreateField& column) {
        const std::int32_t count = static_cast<std::int32_t>(fields_.size());
        if (column.AtPosition != 0 && (column.AtPosition < 1 || column.AtPosition > count)) {
            RaiseSqlError("AT column position must be between 1 and " + std::to_string(count));
        }
        switch (column.Action) {
            case taAdd:
                Add(column);
                break;
            case taRedefine:
                Redefine(column);
                break;
            case taDrop:
                fields_.erase(FindColumn(fields_, column.ColumnName));
                break;
            default:
                break;
        }
    }

private:
    void Add(TCreateField& column) {
        column.LoadFromToken(++highest_);
        PlaceAt(column.AtPosition, column.Descriptor());
    }

    void Redefine(const TCreateField& column) {
        const auto found = FindColumn(fields_, column.ColumnName);
        const std::int32_t position = column.AtPosition != 0
                                          ? column.AtPosition
                                          : static_cast<std::int32_t>(found - fields_.begin()) + 1;
        TFieldDescriptor field = *found;
        column.Redefine(field);
        fields_.erase(found);
        PlaceAt(position, std::move(field));
    }

    void PlaceAt(std::int32_t position, TFieldDescriptor field) {
        const auto at = position == 0 ? fields_.end() : fields_.begin() + (position - 1);
        fields_.insert(at, std::move(field));
    }

    std::vector<TFieldDescriptor>& fields_;
    std::uint16_t highest_ = 0;
};

// The primary key alterations in the order written: ADD needs the table to have none by then,
// so "DROP PRIMARY KEY, ADD PRIMARY KEY (b)" replaces the key in one restructure.
void AlterPrimaryKey(const TCreateIndex& alteration, std::span<const TFieldDescriptor> fields,
                     TIndexDefinition& primary) {
    if (alteration.Action == taDrop) {
        primary = TIndexDefinition{};
        return;
    }
    if (alteration.Action == taAdd && !primary.FieldNumbers.empty())
        RaiseSqlError("Cannot REDEFINE the primary key using the ADD keyword");
    primary = alteration.Definition(fields);
    primary.Name.clear();
}

// Without a data-lost callback a restructure would let records go silently: those whose keys
// repeat in a new unique index, those that fail a new check, those the new table refuses. ALTER
// TABLE stops there and refuses, leaving the table as it was. A dropped column and a value a new
// type cannot hold are what the statement asked for and go on.
class RecordLossRefusal {
public:
    TDataLostEvent Event() {
        return [this](TDataLossCause cause, const std::string& context, bool& goOn, bool&) {
            if (cause == dlFieldDeletion || cause == dlFieldConversion) return;
            goOn = false;
            if (message_.empty()) message_ = MessageFor(cause, context);
        };
    }
    void RaiseIfStopped() const {
        if (!message_.empty()) RaiseSqlError(message_);
    }

private:
    static std::string MessageFor(TDataLossCause cause, const std::string& context) {
        switch (cause) {
            case dlKeyViolation:
                return "ALTER TABLE would delete records whose keys repeat in index " +
                       (context.empty() ? std::string(kPrimaryIndexDisplayName) : context);
            case dlValidityCheckFail:
                return "ALTER TABLE would delete records that fail the checks of column " + context;
            default:
                return "ALTER TABLE would delete records that the changed table cannot hold";
        }
    }

    std::string message_;
};

}  // namespace

// The directory of a target written with MEMORY is the in-memory database; a name with a folder
// names its folder; any other name is a table of the statement's database.
void TDataQuery::PrepareTargetTable() {
    TDataDirectory& database = statement_.Database();
    TDataSession& session = database.Session();
    std::string table = TableName;
    TDataDirectory* directory;
    if (TargetInMemory) {
        directory = session.OpenDirectory("MEMORY", "");
        table = TableFilePart(TableName);
    } else if (!TableName.empty() && IsPathName(TableName)) {
        const std::string folder = TableFolderPart(TableName);
        directory = session.OpenDirectory(folder, folder);
        table = TableFilePart(TableName);
    } else {
        directory = session.OpenDirectory(database.DatabaseName(), database.Path());
    }
    resultCursor_.reset();
    targetDirectory_ = std::make_unique<TDirectoryReference>(directory);
    resultCursor_ = std::make_unique<TDataCursor>(*directory);
    resultCursor_->SetTableName(table);
}

void TDataQuery::SetTargetCursorMode() {
    if (!resultCursor_) RaiseSqlError("The statement has not been prepared");
    TDataCursor& cursor = *resultCursor_;
    cursor.SetExclusive(true);
    cursor.SetInMemory(TargetInMemory || cursor.Directory().IsMemory());
    cursor.SetTemporary(false);
    cursor.SetResultTable(false);
}

void TDataQuery::ExecuteCreateTable() {
    SetTargetCursorMode();
    TTableDefinitionRequest request = RequestWithOptions(TableOptions);
    std::uint16_t number = 0;
    for (const auto& column : CreateFields) {
        column->LoadFromToken(++number);
        request.Fields.push_back(column->Descriptor());
    }
    TIndexDefinition primary = CreateIndexes.empty()
                                   ? TIndexDefinition{}
                                   : CreateIndexes.front()->Definition(request.Fields);
    primary.Name.clear();
    SetIndexes(request, {std::move(primary)});
    resultCursor_->CreateTable(request);
}

void TDataQuery::ExecuteCreateIndex() {
    SetTargetCursorMode();
    TDataCursor& cursor = *resultCursor_;
    cursor.SetPasswordEvent(PasswordCallback);
    cursor.Open();
    ClosedAtEnd closing(cursor);
    std::vector<TFieldDescriptor> fields;
    for (std::uint16_t position = 1; position <= cursor.GetFieldCount(); ++position)
        fields.push_back(cursor.GetOwnFieldDesc(position));
    TIndexDefinition definition = CreateIndexes.front()->Definition(fields);
    cursor.AddIndex(definition);
    cursor.Close();
}

void TDataQuery::ExecuteAlterTable() {
    SetTargetCursorMode();
    TDataCursor& cursor = *resultCursor_;
    TTableOptions options = TableOptions;
    std::vector<TFieldDescriptor> fields;
    std::vector<TIndexDefinition> indexes;
    {
        cursor.SetPasswordEvent(PasswordCallback);
        cursor.Open();
        ClosedAtEnd closing(cursor);
        TakeTableOptions(cursor, Given, options);
        for (std::uint16_t position = 1; position <= cursor.GetFieldCount(); ++position)
            fields.push_back(cursor.GetOwnFieldDesc(position));
        ColumnAlterations alterations(fields);
        for (const auto& column : CreateFields) alterations.Apply(*column);
        for (int index = 0; index <= cursor.GetIndexCount(); ++index)
            indexes.push_back(DefinitionOf(cursor.GetIndexDesc(index)));
        if (!cursor.HasPrimaryIndex()) indexes.front() = TIndexDefinition{};
        for (const auto& alteration : CreateIndexes)
            AlterPrimaryKey(*alteration, fields, indexes.front());
        cursor.Close();
    }
    TTableDefinitionRequest request = RequestWithOptions(options);
    request.Fields = std::move(fields);
    SetIndexes(request, std::move(indexes));
    request.LastAutoIncValue = options.LastAutoInc;
    RecordLossRefusal refusal;
    cursor.SetPasswordEvent(PasswordCallback);
    cursor.SetDataLostEvent(refusal.Event());
    cursor.RestructureTable(request, options.NoBackup);
    refusal.RaiseIfStopped();
}

void TDataQuery::ExecuteDropTable() {
    SetTargetCursorMode();
    resultCursor_->DeleteTable();
}

void TDataQuery::ExecuteDropIndex() {
    SetTargetCursorMode();
    TDataCursor& cursor = *resultCursor_;
    cursor.SetPasswordEvent(PasswordCallback);
    cursor.Open();
    ClosedAtEnd closing(cursor);
    const bool primary = platform::SameText(IndexName, "PRIMARY");
    cursor.DeleteIndex(primary ? std::string_view{} : std::string_view(IndexName), true);
    cursor.Close();
}

}  // namespace koralind::sql
