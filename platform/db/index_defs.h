#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db_types.h"
#include "platform/db/def_list.h"
#include "platform/persistent.h"

namespace koralind::platform::db {

class TDataSet;
class TIndexDefs;

// The definition of one index: its name, its fields (names separated by ";") or expression,
// and its options.
class TIndexDef : public TPersistent {
public:
    explicit TIndexDef(TIndexDefs* owner);

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    const std::string& Fields() const { return fields_; }
    void SetFields(const std::string& fields);
    const std::string& Expression() const { return expression_; }
    void SetExpression(const std::string& expression);
    TIndexOptions Options() const { return options_; }
    void SetOptions(TIndexOptions options);
    const std::string& Source() const { return source_; }
    void SetSource(const std::string& source);

    void Assign(const TPersistent& source) override;

private:
    void Changed();

    TIndexDefs* owner_;
    std::string name_;
    std::string fields_;
    std::string expression_;
    TIndexOptions options_;
    std::string source_;
};

// The index definitions of a dataset that has indexes. The dataset brings them up to date
// (TDataSet::UpdateIndexDefs) when Update finds them out of date.
class TIndexDefs : public TDefList<TIndexDef, TIndexDefs> {
public:
    explicit TIndexDefs(TDataSet* dataSet) : TDefList(dataSet) {}

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Raises "Duplicate index name '%s'" for a non-empty name the list has.
    TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options);
    TIndexDef& AddIndexDef();
    // Raises "Index '%s' not found".
    TIndexDef& Find(std::string_view name) const;

    // The first index whose field list equals fields, else the first whose list begins with
    // them and a ";" (names compared without regard to case). Descending and expression indexes
    // never qualify; with caseInsensitive only case-insensitive ones do. nullptr when none.
    TIndexDef* GetIndexForFields(std::string_view fields, bool caseInsensitive);
    // As GetIndexForFields without the case condition; raises "No index for fields '%s'".
    TIndexDef& FindIndexForFields(std::string_view fields);

    // Brings the definitions up to date from the dataset when they are out of date.
    void Update();
    void Assign(const TPersistent& source) override;

private:
    friend class TIndexDef;
};

}  // namespace koralind::platform::db
