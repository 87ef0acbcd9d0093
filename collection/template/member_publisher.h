#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/class_info_builder.h"

namespace koralind::collection {

// Publishes data members of T as read-write properties: the template objects keep their data in
// plain members, and scripts and the designer tree reach them by name.
//
//   TMemberPublisher<tcmTable>("tcmTable", &TComponent::StaticClassInfo())
//       .String("TableName", &tcmTable::TableName)
//       .Build();
template <typename T>
class TMemberPublisher {
public:
    TMemberPublisher(std::string className, const platform::TClassInfo* parent)
        : builder_(std::move(className), parent) {}

    TMemberPublisher& String(std::string name, std::string T::*member) {
        builder_.String(std::move(name), member, Assign(member));
        return *this;
    }
    TMemberPublisher& Integer(std::string name, std::int32_t T::*member) {
        builder_.Integer(std::move(name), member, Assign(member));
        return *this;
    }
    TMemberPublisher& Boolean(std::string name, bool T::*member) {
        builder_.Boolean(std::move(name), member, Assign(member));
        return *this;
    }

    platform::TClassInfo Build() { return builder_.Build(); }

private:
    template <typename V>
    static auto Assign(V T::*member) {
        return [member](T& object, V value) { object.*member = std::move(value); };
    }

    platform::TClassInfoBuilder<T> builder_;
};

}  // namespace koralind::collection
