/*
 * Keeps ordered lists of field and index definitions that callers can edit by position or look up
 * by name. Each list owns its entries and can be filled from its table through Update. Add and
 * Insert check names before they store an entry, while Adopt takes a finished definition without a
 * name check. Every edit of a list clears updated_, so the next Update asks the table to fill it
 * again.
 */
#include "sql/restructure_defs.h"

#include <algorithm>
#include <utility>

#include "platform/class_info_builder.h"
#include "platform/db/database_error.h"
#include "platform/text_compare.h"
#include "sql/table.h"
#include "sql/table_descriptors.h"

namespace koralind::sql {

using namespace platform::db;

namespace {

constexpr std::uint16_t kMaxDeclaredSize = 250;
constexpr std::uint16_t kMaxBCDScale = 8;

// The meaning of size depends on the type: a length from 1 to 250 for strings and bytes, a scale
// from 0 to 8 for BCD. Other types must pass 0, so an integer field declared with size 4 is
// refused.
bool SizeFitsType(TFieldType type, std::uint16_t size) {
    switch (type) {
        case ftString:
        case ftBytes:
        case ftVarBytes:
            return size >= 1 && size <= kMaxDeclaredSize;
        case ftBCD:
            return size <= kMaxBCDScale;
        default:
            return size == 0;
    }
}

// Returns the first match in list order, or -1 when no name matches.
template <typename Def>
std::ptrdiff_t FindByName(const std::vector<std::unique_ptr<Def>>& items, std::string_view name) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (platform::SameText(items[i]->Name(), name)) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

// The limit is exclusive. Callers pass the count to demand an existing entry, or the count plus
// one where appending is allowed too.
void CheckListPosition(std::size_t position, std::size_t limit) {
    if (position >= limit) DatabaseError(SFieldIndexError);
}

}  // namespace

// ---- field definitions ----

TRestructureFieldDef::TRestructureFieldDef(const TRestructureFieldValues& values)
    : values_(values) {
    // The size is judged first, so a type that can't be stored and also has a nonzero size raises
    // the size error.
    if (!SizeFitsType(values.DataType, values.Size)) DatabaseError(SInvalidFieldSize);
    if (!IsStorableFieldType(values.DataType)) DatabaseErrorFmt(SUnknownFieldType, {values.Name});
}

const platform::TClassInfo& TRestructureFieldDef::StaticClassInfo() {
    using D = TRestructureFieldDef;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<D>("TRestructureFieldDef", &TObject::StaticClassInfo())
            .Enum<TFieldType>("DataType", "TFieldType", &D::DataType, &D::SetDataType)
            .Integer("FieldNo", &D::FieldNo, &D::SetFieldNo)
            .String("Name", &D::Name, &D::SetName)
            .Boolean("Required", &D::Required, &D::SetRequired)
            .Integer("Size", &D::Size,
                     [](D& d, std::int32_t size) { d.SetSize(static_cast<std::uint16_t>(size)); })
            .String("DefaultValue", &D::DefaultValue, &D::SetDefaultValue)
            .String("Description", &D::Description, &D::SetDescription)
            .Enum<TFieldCharCase>("CharCase", "TFieldCharCase", &D::CharCase, &D::SetCharCase)
            .String("MinValue", &D::MinValue, &D::SetMinValue)
            .String("MaxValue", &D::MaxValue, &D::SetMaxValue)
            .Build();
    return info;
}

const platform::TClassInfo& TRestructureFieldDefs::StaticClassInfo() {
    using D = TRestructureFieldDefs;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<D>("TRestructureFieldDefs", &TObject::StaticClassInfo())
            .Integer("Count", [](const D& d) { return static_cast<std::int32_t>(d.Count()); })
            .Build();
    return info;
}

// The reference is to the heap object, not to the slot, so it survives inserts and moves and ends
// when the entry is deleted or the list cleared.
TRestructureFieldDef& TRestructureFieldDefs::Items(std::size_t position) const {
    CheckListPosition(position, items_.size());
    return *items_[position];
}

TRestructureFieldDef& TRestructureFieldDefs::Add(const TRestructureFieldValues& values) {
    return Insert(items_.size(), values);
}

TRestructureFieldDef& TRestructureFieldDefs::Insert(std::size_t position,
                                                    const TRestructureFieldValues& values) {
    // All checks come before the definition is built, so a refused call leaves the list and
    // updated_ as they were.
    if (values.Name.empty()) DatabaseError(SFieldNameMissing);
    if (IndexOf(values.Name) >= 0) DatabaseErrorFmt(SDuplicateFieldName, {values.Name});
    CheckListPosition(position, items_.size() + 1);
    return Adopt(std::make_unique<TRestructureFieldDef>(values), true, position);
}

// Position counts only when insert is true, and is clamped rather than refused: position 9 in a
// list of three appends at 3. Callers must avoid duplicate names themselves.
TRestructureFieldDef& TRestructureFieldDefs::Adopt(std::unique_ptr<TRestructureFieldDef> def,
                                                   bool insert, std::size_t position) {
    const std::size_t at = insert ? std::min(position, items_.size()) : items_.size();
    // Taken before the move below, which leaves def empty.
    TRestructureFieldDef& added = *def;
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(def));
    updated_ = false;
    return added;
}

void TRestructureFieldDefs::Delete(std::size_t position) {
    CheckListPosition(position, items_.size());
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
    updated_ = false;
}

// The target is the index the entry has afterwards, counted with the entry already removed. Moving
// 0 to 2 in A B C D gives B C A D.
void TRestructureFieldDefs::Move(std::size_t from, std::size_t to) {
    CheckListPosition(from, items_.size());
    CheckListPosition(to, items_.size());
    std::unique_ptr<TRestructureFieldDef> def = std::move(items_[from]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(from));
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(to), std::move(def));
    updated_ = false;
}

void TRestructureFieldDefs::Assign(const TRestructureFieldDefs& other) {
    // Without this guard, Clear would destroy the very entries about to be copied.
    if (&other == this) return;
    Clear();
    // Going through Add copies each definition and repeats the checks. An error partway leaves the
    // entries copied so far in the list.
    for (const auto& def : other.items_) Add(def->Values());
}

void TRestructureFieldDefs::Clear() {
    while (!items_.empty()) items_.pop_back();
    updated_ = false;
}

// Raises an error for an unknown name, where IndexOf returns -1. It searches the list as it
// stands, without calling Update.
TRestructureFieldDef& TRestructureFieldDefs::Find(std::string_view name) const {
    const std::ptrdiff_t position = IndexOf(name);
    if (position < 0) DatabaseErrorFmt(SFieldNotFound, {name});
    return *items_[static_cast<std::size_t>(position)];
}

std::ptrdiff_t TRestructureFieldDefs::IndexOf(std::string_view name) const {
    return FindByName(items_, name);
}

// Without a table the list is purely what callers put in, and this does nothing.
void TRestructureFieldDefs::Update() {
    if (updated_ || table_ == nullptr) return;
    table_->FillRestructureFieldDefs(*this);
    // The flag is set after the fill because adding entries clears it. If the fill throws, the
    // flag stays false and a later call tries again.
    updated_ = true;
}

// ---- index definitions ----

TRestructureIndexDef::TRestructureIndexDef(std::string name, std::string fields,
                                           TIndexOptions options, TIndexCompression compression)
    : name_(std::move(name)),
      fields_(std::move(fields)),
      options_(options),
      compression_(compression) {}

const platform::TClassInfo& TRestructureIndexDef::StaticClassInfo() {
    using D = TRestructureIndexDef;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<D>("TRestructureIndexDef", &TObject::StaticClassInfo())
            .String("Fields", &D::Fields, &D::SetFields)
            .String("Name", &D::Name, &D::SetName)
            .Set<TIndexOptions>("Options", "TIndexOptions", &D::Options, &D::SetOptions)
            .Enum<TIndexCompression>("Compression", "TIndexCompression", &D::Compression,
                                     &D::SetCompression)
            .Build();
    return info;
}

const platform::TClassInfo& TRestructureIndexDefs::StaticClassInfo() {
    using D = TRestructureIndexDefs;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<D>("TRestructureIndexDefs", &TObject::StaticClassInfo())
            .Integer("Count", [](const D& d) { return static_cast<std::int32_t>(d.Count()); })
            .Build();
    return info;
}

TRestructureIndexDef& TRestructureIndexDefs::Items(std::size_t position) const {
    CheckListPosition(position, items_.size());
    return *items_[position];
}

TRestructureIndexDef& TRestructureIndexDefs::Add(const std::string& name, const std::string& fields,
                                                 TIndexOptions options,
                                                 TIndexCompression compression) {
    // Only the name must be unique; several indexes may cover the same fields.
    if (IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateIndexName, {name});
    return Adopt(std::make_unique<TRestructureIndexDef>(name, fields, options, compression));
}

TRestructureIndexDef& TRestructureIndexDefs::Adopt(std::unique_ptr<TRestructureIndexDef> def) {
    items_.push_back(std::move(def));
    updated_ = false;
    return *items_.back();
}

void TRestructureIndexDefs::Delete(std::size_t position) {
    CheckListPosition(position, items_.size());
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
    updated_ = false;
}

// The entries before it shift back by one and keep their order: moving 2 in A B C D gives C A B D.
void TRestructureIndexDefs::MoveToFront(std::size_t from) {
    CheckListPosition(from, items_.size());
    std::rotate(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(from),
                items_.begin() + static_cast<std::ptrdiff_t>(from) + 1);
    updated_ = false;
}

void TRestructureIndexDefs::Assign(const TRestructureIndexDefs& other) {
    // As with the fields, clearing first would empty the source when both are the same list.
    if (&other == this) return;
    Clear();
    for (const auto& def : other.items_)
        Add(def->Name(), def->Fields(), def->Options(), def->Compression());
}

void TRestructureIndexDefs::Clear() {
    while (!items_.empty()) items_.pop_back();
    updated_ = false;
}

std::ptrdiff_t TRestructureIndexDefs::IndexOf(std::string_view name) const {
    return FindByName(items_, name);
}

// Looks for an index that can serve the given field list, where an exact match anywhere beats a
// longer index that merely starts with those fields. Within each pass the earlier entry wins.
TRestructureIndexDef& TRestructureIndexDefs::FindIndexForFields(std::string_view fields) {
    Update();
    // Descending and expression indexes are passed over even when their fields match.
    const auto usable = [](const TRestructureIndexDef& def) {
        return !def.Options().Contains(ixDescending) && !def.Options().Contains(ixExpression);
    };
    for (const auto& def : items_) {
        if (usable(*def) && platform::SameText(def->Fields(), fields)) return *def;
    }
    for (const auto& def : items_) {
        const std::string& own = def->Fields();
        // The length test must come first, as it guards the read at fields.size(). Requiring ";"
        // there keeps the match on whole names: "City" accepts "City;Name" but not "CityCode".
        if (usable(*def) && own.size() > fields.size() && own[fields.size()] == ';' &&
            platform::SameText(std::string_view(own).substr(0, fields.size()), fields))
            return *def;
    }
    // Raises instead of returning, so callers always get a usable definition and need no null
    // test.
    DatabaseErrorFmt(SNoIndexForFields, {fields});
}

void TRestructureIndexDefs::Update() {
    if (updated_ || table_ == nullptr) return;
    table_->FillRestructureIndexDefs(*this);
    // Set last for the same reason as in the field list: entries adopted during the fill reset it.
    updated_ = true;
}

}  // namespace koralind::sql
