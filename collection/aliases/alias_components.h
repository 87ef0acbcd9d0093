#pragma once

#include "platform/component.h"
#include "sql/query.h"
#include "sql/table.h"

namespace koralind::collection {

// The name under which report and add-in scripts reach the program's one database. Database names
// match without regard to case, so it names the database component "Koralind".
inline constexpr const char* kProgramDatabaseName = "koralind";

// A query bound to the program's database from the moment it exists, so that a script opens it
// without knowing the database's name. Everything else is the query component's; DatabaseName
// stays an ordinary property a script may change.
class VeskQuery : public sql::TOSTRELQuery {
public:
    explicit VeskQuery(platform::TComponent* owner);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// The same for a table.
class VeskTable : public sql::TOSTRELTable {
public:
    explicit VeskTable(platform::TComponent* owner);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

}  // namespace koralind::collection
