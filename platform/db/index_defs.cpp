/*
 * Keeps the index definitions of a dataset and picks one by the fields it covers. A change to a
 * definition is passed by its Changed to the owning list's Changed, and a definition without an
 * owner simply stores the value. Lookups by field first call Update, which has the dataset refresh
 * a list that is out of date, and then compare field lists name by name.
 */
#include "platform/db/index_defs.h"

#include <utility>
#include <vector>

#include "platform/class_info_builder.h"
#include "platform/db/database_error.h"
#include "platform/db/dataset.h"
#include "platform/text_compare.h"

namespace koralind::platform::db {
namespace {

// Cuts the list at each ";" without trimming. An empty list gives one empty name, not none. The
// results are views into the argument, so its text must outlive them.
std::vector<std::string_view> SplitNames(std::string_view list) {
    std::vector<std::string_view> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = list.find(';', start);
        // After the last ";" end is npos; the count is then larger than what is left, and substr
        // stops at the end of the text.
        names.push_back(list.substr(start, end - start));
        if (end == std::string_view::npos) return names;
        start = end + 1;
    }
}

// Whether names begin with wanted (exactly: are wanted), each compared without regard to case.
bool LeadsWith(const std::vector<std::string_view>& names,
               const std::vector<std::string_view>& wanted, bool exact) {
    // This length test also keeps names[i] within bounds in the loop below.
    if (exact ? names.size() != wanted.size() : names.size() < wanted.size()) return false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (!SameText(names[i], wanted[i])) return false;
    }
    return true;
}

}  // namespace

TIndexDef::TIndexDef(TIndexDefs* owner) : owner_(owner) {}

const TClassInfo& TIndexDef::StaticClassInfo() {
    static const TClassInfo info =
        TClassInfoBuilder<TIndexDef>("TIndexDef", &TPersistent::StaticClassInfo())
            .String("Name", &TIndexDef::Name, &TIndexDef::SetName)
            .String("Expression", &TIndexDef::Expression, &TIndexDef::SetExpression)
            .String("Fields", &TIndexDef::Fields, &TIndexDef::SetFields)
            .Set<TIndexOptions>("Options", "TIndexOptions", &TIndexDef::Options,
                                &TIndexDef::SetOptions)
            .String("Source", &TIndexDef::Source, &TIndexDef::SetSource)
            .Build();
    return info;
}

void TIndexDef::SetName(const std::string& name) {
    if (name == name_) return;
    // A change of case alone skips the lookup, which could otherwise find this very definition.
    // Empty names are not looked up, so several definitions may be unnamed.
    if (owner_ != nullptr && !name.empty() && !SameText(name, name_) &&
        owner_->IndexOf(name) >= 0) {
        DatabaseErrorFmt(SDuplicateIndexName, {name}, owner_->DataSet());
    }
    name_ = name;
    Changed();
}

void TIndexDef::SetFields(const std::string& fields) {
    fields_ = fields;
    Changed();
}

void TIndexDef::SetExpression(const std::string& expression) {
    expression_ = expression;
    Changed();
}

void TIndexDef::SetOptions(TIndexOptions options) {
    options_ = options;
    Changed();
}

void TIndexDef::SetSource(const std::string& source) {
    source_ = source;
    Changed();
}

// Writes the members directly, so the list hears of one change instead of one for each property.
void TIndexDef::Assign(const TPersistent& source) {
    const auto* other = dynamic_cast<const TIndexDef*>(&source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    name_ = other->name_;
    fields_ = other->fields_;
    expression_ = other->expression_;
    options_ = other->options_;
    source_ = other->source_;
    Changed();
}

void TIndexDef::Changed() {
    if (owner_ != nullptr) owner_->Changed();
}

const TClassInfo& TIndexDefs::StaticClassInfo() {
    static const TClassInfo info("TIndexDefs", &TPersistent::StaticClassInfo(), {});
    return info;
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields,
                           TIndexOptions options) {
    // Tested before anything is appended, so a refused name leaves the list as it was.
    if (!name.empty() && IndexOf(name) >= 0) {
        DatabaseErrorFmt(SDuplicateIndexName, {name}, dataSet_);
    }
    BeginUpdate();
    TIndexDef& def = AddIndexDef();
    def.SetName(name);
    def.SetFields(fields);
    def.SetOptions(options);
    EndUpdate();
    Changed();
    return def;
}

TIndexDef& TIndexDefs::AddIndexDef() {
    TIndexDef& def = AppendDef();
    Changed();
    return def;
}

TIndexDef& TIndexDefs::Find(std::string_view name) const {
    return FindNamed(name, SIndexNotFound);
}

TIndexDef* TIndexDefs::GetIndexForFields(std::string_view fields, bool caseInsensitive) {
    Update();
    const std::vector<std::string_view> wanted = SplitNames(fields);
    // Without caseInsensitive, case-insensitive indexes still qualify; the flag only narrows the
    // choice.
    const auto qualifies = [&](const TIndexDef& def) {
        if (def.Options().Contains(ixDescending) || def.Options().Contains(ixExpression)) {
            return false;
        }
        return !caseInsensitive || def.Options().Contains(ixCaseInsensitive);
    };
    // The exact pass covers the whole list before any prefix counts. For "a;b" with indexes
    // "A;B;C" and "A;B" in that order, the second is returned; were it absent, the first would be.
    // Field order matters: "b;a" matches neither.
    for (bool exact : {true, false}) {
        for (const auto& def : items_) {
            if (qualifies(*def) && LeadsWith(SplitNames(def->Fields()), wanted, exact)) {
                return def.get();
            }
        }
    }
    return nullptr;
}

TIndexDef& TIndexDefs::FindIndexForFields(std::string_view fields) {
    TIndexDef* def = GetIndexForFields(fields, false);
    // The dereference below depends on this call raising and not returning.
    if (def == nullptr) DatabaseErrorFmt(SNoIndexForFields, {fields}, dataSet_);
    return *def;
}

void TIndexDefs::Update() {
    if (!Updated() && dataSet_ != nullptr) dataSet_->UpdateIndexDefs();
}

void TIndexDefs::Assign(const TPersistent& source) {
    const auto* other = dynamic_cast<const TIndexDefs*>(&source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    // Gives AssignDefs the means of appending, so that entries it adds this way belong to this
    // list and are reported by Changed.
    AssignDefs(*other, [this]() -> TIndexDef& { return AddIndexDef(); });
}

}  // namespace koralind::platform::db
