#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace koralind::platform::db {

class TDataSet;
class TField;

// The fields of a dataset in their order. The list does not own its fields as components do;
// it frees them when cleared, which is how a dataset frees its fields.
class TFields {
public:
    explicit TFields(TDataSet* dataSet) : dataSet_(dataSet) {}
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;
    ~TFields();

    std::size_t Count() const { return fields_.size(); }
    TField* operator[](std::size_t index) const { return fields_.at(index); }
    TField* Fields(std::size_t index) const { return fields_.at(index); }
    std::vector<TField*>::const_iterator begin() const { return fields_.begin(); }
    std::vector<TField*>::const_iterator end() const { return fields_.end(); }

    // The field of that name (without regard to case), or nullptr.
    TField* FindField(std::string_view name) const;
    // Raises "Field '%s' not found".
    TField& FieldByName(std::string_view name) const;
    // The field whose FieldNo is fieldNo, or nullptr.
    TField* FieldByNumber(std::int32_t fieldNo) const;
    std::ptrdiff_t IndexOf(const TField* field) const;

    // Raises "Field name missing" for an empty name and "Duplicate field name '%s'" for one
    // the list has.
    void CheckFieldName(std::string_view name) const;
    // Frees every field, the last first.
    void Clear();

private:
    friend class TField;
    void Add(TField* field) { fields_.push_back(field); }
    void Remove(TField* field);
    void Move(TField* field, std::size_t index);

    TDataSet* dataSet_;
    std::vector<TField*> fields_;
};

}  // namespace koralind::platform::db
