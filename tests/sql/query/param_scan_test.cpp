// ":name" markers become "?" and parameters in text order; literals and "::" are kept apart.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql/params.h"
#include "sql/query_param_scan.h"

namespace koralind::sql {
namespace {

// Keeps repeated names, so a marker used twice must show up as two entries.
std::vector<std::string> Names(const TOSTRELParams& params) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < params.Count(); ++i) names.push_back(params.Entry(i).Name());
    return names;
}

TEST(ParamScan, RewritesMarkersAndCreatesParameters) {
    // An unquoted name ends at a space, comma, closing parenthesis or line break, but not at "="
    // or a tab: ":p=1" yields the name "p=1". A quoted name loses its quotes and may hold spaces;
    // without a closing quote it runs to the end. Outside literals "::" becomes a single colon,
    // while inside them it stays. A lone colon makes a parameter with an empty name.
    const struct {
        const char* text;
        const char* rewritten;
        std::vector<std::string> names;
    } cases[] = {
        {"SELECT * FROM t WHERE a = :p AND b = :p",
         "SELECT * FROM t WHERE a = ? AND b = ?",
         {"p", "p"}},
        {"WHERE a = ':p' AND b = \":q\"", "WHERE a = ':p' AND b = \":q\"", {}},
        {"WHERE a = 'it''s :p' AND b = :q", "WHERE a = 'it''s :p' AND b = ?", {"q"}},
        {"SELECT '12::30' x, 1::2", "SELECT '12::30' x, 1:2", {}},
        {"VALUES (:a,:b);:c", "VALUES (?,?);?", {"a", "b", "c"}},
        {":p=1", "?", {"p=1"}},
        {"a = :p\tAND", "a = ?", {"p\tAND"}},
        {"a = :p\r\nb = :q\rc = :r\n", "a = ?\r\nb = ?\rc = ?\n", {"p", "q", "r"}},
        {"a = :'my name' AND b = :\"x)y\"", "a = ? AND b = ?", {"my name", "x)y"}},
        {"a = :'half", "a = ?", {"half"}},
        {"a = :", "a = ?", {""}},
        {"\"quoted: col\" = :v", "\"quoted: col\" = ?", {"v"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TOSTRELParams params;
        EXPECT_EQ(ScanSQLParams(c.text, &params), c.rewritten);
        EXPECT_EQ(Names(params), c.names);
        // Without a list to fill, the scan must still return the same rewritten text.
        EXPECT_EQ(ScanSQLParams(c.text, nullptr), c.rewritten);
    }
}

TEST(ParamScan, CreatesUntypedParameters) {
    TOSTRELParams params;
    ScanSQLParams("a = :x", &params);
    ASSERT_EQ(params.Count(), 1u);
    // The scan knows nothing but the name; type, kind and value stay unset until a caller supplies
    // them.
    EXPECT_EQ(params.Entry(0).DataType(), platform::db::ftUnknown);
    EXPECT_EQ(params.Entry(0).ParamType(), ptUnknown);
    EXPECT_FALSE(params.Entry(0).Bound());
}

}  // namespace
}  // namespace koralind::sql
