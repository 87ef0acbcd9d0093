/*
 * Carries a dataset over one engine cursor: opening and closing it, deriving field definitions,
 * sizing the buffers and following the current index. OpenCursor obtains the cursor from
 * CreateHandle, and InternalOpen then builds fields, layout, key buffers and filters in an order
 * where each step uses results of earlier ones. InternalClose takes these down, and CloseCursor
 * then frees or forgets the cursor. The record, calculated-field and bookmark sizes together fix
 * the buffer size, so ChangeIndex has to lay out and allocate the buffers again.
 */
#include "sql/dataset.h"

#include <cstring>
#include <exception>

#include "engine/base/engine_heap.h"
#include "engine/cursor/data_cursor.h"
#include "engine/table/data_table.h"
#include "platform/class_info_builder.h"
#include "platform/db/field.h"
#include "platform/db/field_defs.h"
#include "platform/exception_handler.h"
#include "sql/blob_stream.h"
#include "sql/field_def_names.h"
#include "sql/field_type_map.h"

namespace koralind::sql {
namespace {

using namespace platform::db;

constexpr const char* SHandleError = "Error creating table handle.";

// The size a field definition gets depends on its type: a string field of size 20 gives 20, a BCD
// field with 4 decimals gives 4, and a type outside these cases gives 0.
std::size_t DefSize(const engine::TFieldDescriptor& descriptor) {
    switch (descriptor.FieldType) {
        case engine::fldString:
        case engine::fldBytes:
        case engine::fldRawDeclared:
            return descriptor.Size;
        case engine::fldBCD:
            return descriptor.Decimals;
        default:
            return 0;
    }
}

}  // namespace

TOSTRELDataSet::TOSTRELDataSet(platform::TComponent* owner) : TDataSet(owner) {}

TOSTRELDataSet::~TOSTRELDataSet() {
    Destroying();
    // Derived parts are already destroyed here, so virtual calls made by Close reach this class's
    // versions. A derived class that needs its own DestroyHandle has to close in its own
    // destructor.
    platform::RunCleanUp([this] { Close(); });
}

const platform::TClassInfo& TOSTRELDataSet::StaticClassInfo() {
    using D = TOSTRELDataSet;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<D>("TOSTRELDataSet", &TDataSet::StaticClassInfo())
            .Boolean("AutoDisplayLabels", &D::AutoDisplayLabels, &D::SetAutoDisplayLabels)
            .Boolean("CopyOnAppend", &D::CopyOnAppend, &D::SetCopyOnAppend)
            .Build();
    return info;
}

engine::TDataCursor& TOSTRELDataSet::Cursor() const {
    if (handle_ == nullptr) DatabaseError(SDataSetClosed, this);
    return *handle_;
}

bool TOSTRELDataSet::IsResultCursor() const {
    return handle_ != nullptr && handle_->ResultTable();
}

engine::TDataCursor* TOSTRELDataSet::GetLookupCursor(std::string_view, bool) {
    return nullptr;
}

// ---- opening and closing ----

void TOSTRELDataSet::OpenCursor(bool infoQuery) {
    // Stored before the base class continues, because InternalOpen and InternalInitFieldDefs reach
    // the cursor through Cursor().
    handle_ = CreateHandle();
    if (handle_ == nullptr) DatabaseError(SHandleError, this);
    TDataSet::OpenCursor(infoQuery);
}

void TOSTRELDataSet::CloseCursor() {
    TDataSet::CloseCursor();
    if (handle_ != nullptr) {
        DestroyLookupCursor();
        DestroyHandle();
        // DestroyHandle leaves a result table's cursor untouched, so this line is what forgets it.
        handle_ = nullptr;
    }
}

void TOSTRELDataSet::DestroyHandle() {
    if (handle_ == nullptr || handle_->ResultTable()) return;
    engine::TDataCursor* cursor = handle_;
    // Cleared first: if Close raises, the cursor is still freed by its owner below and handle_
    // does not point at freed memory.
    handle_ = nullptr;
    // The cursor's own destructor closes it too, but swallows a failure; Close reports it.
    std::unique_ptr<engine::TDataCursor> owned(cursor);
    owned->Close();
}

void TOSTRELDataSet::InternalOpen() {
    engine::TDataCursor& cursor = Cursor();
    canModify_ = !cursor.ReadOnly();
    InternalInitFieldDefs();
    GetIndexInfo();
    if (DefaultFields()) CreateFields();
    // Fields must exist and be bound before the layout adds CalcFieldsSize, and the key buffers in
    // turn need the sizes the layout computes.
    BindFields(true);
    SetFieldDisplayLabels();
    ComputeBufferLayout();
    AllocateKeyBuffers();
    cursor.First();
    PrepareCursor();
    OpenFilters();
}

void TOSTRELDataSet::InternalClose() {
    ForgetFilters();
    FreeKeyBuffers();
    // Fields are unbound before the automatically created ones are destroyed.
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    ResetIndexInfo();
    canModify_ = false;
}

void TOSTRELDataSet::InternalInitFieldDefs() {
    BuildFieldDefs(Cursor());
}

void TOSTRELDataSet::BuildFieldDefs(engine::TDataCursor& cursor) {
    TFieldDefs& defs = FieldDefs();
    defs.BeginUpdate();
    try {
        defs.Clear();
        for (std::uint16_t number = 1; number <= cursor.GetFieldCount(); ++number) {
            const engine::TFieldDescriptor descriptor = cursor.GetFieldDesc(number);
            // Hidden fields and those without a matching type get no definition, so positions in
            // FieldDefs can differ from engine numbers.
            if (descriptor.Hidden) continue;
            const TFieldType type = FieldTypeOfEngineType(descriptor.FieldType, descriptor.SubType);
            if (type == ftUnknown) continue;
            TFieldDef& def = defs.Add(UniqueFieldDefName(defs, descriptor.FieldName), type,
                                      DefSize(descriptor), descriptor.Required);
            if (type == ftBCD) def.SetPrecision(20);
            // Keeps the engine's own number: with fields 1, 2 and 3 and 2 hidden, the second
            // definition carries 3, which later descriptor lookups rely on.
            def.SetFieldNo(descriptor.FieldNumber);
        }
    } catch (...) {
        // Balances BeginUpdate on the failing path too.
        defs.EndUpdate();
        throw;
    }
    defs.EndUpdate();
}

// ---- buffers ----

void TOSTRELDataSet::ComputeBufferLayout() {
    engine::TDataCursor& cursor = Cursor();
    recordSize_ = cursor.GetRecordSize();
    const auto bookmarkSize = static_cast<std::size_t>(cursor.GetBookmarkSize());
    SetBookmarkSize(bookmarkSize);
    // For a record of 100 bytes, 10 bytes of calculated fields and a 4-byte bookmark, the info
    // starts at 110, the bookmark at 118, and the buffer takes 122 bytes.
    recInfoOffset_ = recordSize_ + CalcFieldsSize();
    bookmarkOffset_ = recInfoOffset_ + kRecInfoSize;
    recordBufferSize_ = bookmarkOffset_ + bookmarkSize;
}

TRecordBuffer TOSTRELDataSet::AllocRecordBuffer() {
    // Uses the size of the latest layout, so buffers allocated before a layout change must not be
    // used after it. The memory goes back through EngineFreeMem, not delete.
    return static_cast<TRecordBuffer>(engine::EngineGetMem(recordBufferSize_));
}

void TOSTRELDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
    engine::EngineFreeMem(buffer);
}

void TOSTRELDataSet::AllocateKeyBuffers() {
    for (TKeyBuffer& key : keyBuffers_) {
        key.Modified = false;
        key.FieldCount = 0;
        // A key buffer holds just the engine record, while the old-value buffer below has room for
        // a whole record buffer.
        key.Record.assign(recordSize_, 0);
    }
    keyBuffer_ = &keyBuffers_[kiLookup];
    oldValueBuffer_.assign(recordBufferSize_, 0);
}

void TOSTRELDataSet::FreeKeyBuffers() {
    for (TKeyBuffer& key : keyBuffers_) {
        key.Modified = false;
        key.FieldCount = 0;
        key.Record.clear();
        // clear alone would keep the capacity; a closed dataset has no use for it.
        key.Record.shrink_to_fit();
    }
    keyBuffer_ = nullptr;
    oldValueBuffer_.clear();
    oldValueBuffer_.shrink_to_fit();
}

// ---- index information ----

void TOSTRELDataSet::ResetIndexInfo() {
    caseInsensitive_ = false;
    indexFieldCount_ = 0;
    indexFields_.fill(0);
    keySize_ = 0;
}

int TOSTRELDataSet::GetIndexInfo() {
    ResetIndexInfo();
    engine::TDataCursor& cursor = Cursor();
    // A result table reports no index: the values stay as just reset and the key size is 0.
    if (cursor.ResultTable()) return keySize_;
    const engine::TIndexDescriptor index = cursor.GetIndexDesc(cursor.GetIndexNumber());
    caseInsensitive_ = index.CaseInsensitive;
    // Capped to the array's size: an index of 20 fields would store its first 16 numbers.
    indexFieldCount_ = std::min<std::int32_t>(index.FieldCount, kMaxKeyFields);
    for (int i = 0; i < indexFieldCount_; ++i) indexFields_[i] = index.FieldNumbers[i];
    keySize_ = index.KeyLength;
    return keySize_;
}

void TOSTRELDataSet::ChangeIndex(std::string_view indexName) {
    engine::TDataCursor& cursor = Cursor();
    // Brings the cursor to the active record before the order changes, so that Resync can rebuild
    // the window around it.
    UpdateCursorPos();
    cursor.SetIndexName(indexName);
    ResetIndexInfo();
    // The old buffers are released before the layout changes, since their bookmark area has the
    // size of the previous index.
    SetBufListSize(0);
    ComputeBufferLayout();
    try {
        SetBufListSize(BufferCount() + 1);
    } catch (...) {
        // Without buffers the dataset cannot stay open, so it is made inactive and its cursor
        // closed before the error goes on.
        SetState(dsInactive);
        CloseCursor();
        throw;
    }
    GetIndexInfo();
    // The new buffers are blank: the window is read again around the record the cursor kept.
    Resync({});
}

// ---- properties ----

bool TOSTRELDataSet::SuppressAutoIncValues() const {
    return handle_ != nullptr && handle_->SuppressAutoIncValues();
}

void TOSTRELDataSet::SetSuppressAutoIncValues(bool value) {
    CheckActive();
    Cursor().SetSuppressAutoIncValues(value);
}

void TOSTRELDataSet::SetAutoDisplayLabels(bool value) {
    if (value == autoDisplayLabels_) return;
    autoDisplayLabels_ = value;
    // Turning the option off changes no label: the call returns at once and labels already
    // assigned stay.
    SetFieldDisplayLabels();
}

void TOSTRELDataSet::SetFieldDisplayLabels() {
    if (handle_ == nullptr || handle_->ResultTable() || !autoDisplayLabels_) return;
    for (TField* field : Fields()) {
        // Fields without a positive number have no engine descriptor to ask for.
        if (field->FieldNo() <= 0) continue;
        const engine::TFieldDescriptor descriptor =
            handle_->GetFieldDesc(static_cast<std::uint16_t>(field->FieldNo()));
        if (!descriptor.Description.empty()) field->SetDisplayLabel(descriptor.Description);
    }
}

void TOSTRELDataSet::FlushBuffers() {
    CheckActive();
    engine::TDataCursor& cursor = Cursor();
    // With a shared table or inside a transaction this step is skipped and only the operating
    // system flush runs.
    if (cursor.Exclusive() && !cursor.Table()->InTransaction()) cursor.FlushBuffers();
    cursor.FlushOSBuffers();
}

std::unique_ptr<platform::TStream> TOSTRELDataSet::CreateBlobStream(TField& field,
                                                                    TBlobStreamMode mode) {
    return std::make_unique<TOSTRELBlobStream>(field, mode);
}

void TOSTRELDataSet::CloseBlob(TField& field) {
    if (handle_ == nullptr || !Active() || field.FieldNo() <= 0) return;
    handle_->CloseBlob(static_cast<std::uint16_t>(field.FieldNo()), ActiveBuffer(), false);
}

std::size_t TOSTRELDataSet::Translate(const char* source, char* destination, bool) {
    const std::size_t length = std::strlen(source);
    // Copies the terminator as well: "abc" moves 4 bytes and returns 3. memmove allows the two
    // buffers to overlap, and no character is converted in either direction.
    if (source != destination) std::memmove(destination, source, length + 1);
    return length;
}

}  // namespace koralind::sql
