/*
 * Defines a query and a table component that behave as their database base classes but start out
 * bound to the program's database. Their class infos name those bases as parents.
 */
#include "collection/aliases/alias_components.h"

#include "platform/class_info_builder.h"

namespace koralind::collection {

VeskQuery::VeskQuery(platform::TComponent* owner) : sql::TOSTRELQuery(owner) {
    SetDatabaseName(kProgramDatabaseName);
}

const platform::TClassInfo& VeskQuery::StaticClassInfo() {
    // Built once and returned by reference, so its address stays the same for callers that keep a
    // pointer to it.
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<VeskQuery>("VeskQuery", &sql::TOSTRELQuery::StaticClassInfo())
            .Build();
    return info;
}

VeskTable::VeskTable(platform::TComponent* owner) : sql::TOSTRELTable(owner) {
    SetDatabaseName(kProgramDatabaseName);
}

const platform::TClassInfo& VeskTable::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<VeskTable>("VeskTable", &sql::TOSTRELTable::StaticClassInfo())
            .Build();
    return info;
}

}  // namespace koralind::collection
