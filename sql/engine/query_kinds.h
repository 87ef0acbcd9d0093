#pragma once

#include <cstdint>

namespace koralind::sql {

// The statement kinds of a parsed query. This is the SQL layer's own numbering; the query
// component's public statement types number them differently.
enum TQueryKind : std::uint8_t {
    qkNone = 0,
    qkSelect = 1,
    qkInsert = 2,
    qkUpdate = 3,
    qkDelete = 4,
    qkCreateTable = 5,
    qkAlterTable = 6,
    qkDropTable = 7,
    qkCreateIndex = 8,
    qkDropIndex = 9,
};

// Aggregate of a result column.
enum TAggregateKind : std::uint8_t {
    akNone = 0,
    akSum = 1,
    akMin = 2,
    akMax = 3,
    akAvg = 4,
    akCount = 5,
};

// The join a JOIN clause asks for; a WHERE comparison between two tables has jkWhere.
enum TJoinKind : std::uint8_t {
    jkWhere = 0,
    jkInner = 1,
    jkLeft = 2,
    jkRight = 3,
};

// What an ALTER TABLE alteration does to a column or the primary key; CREATE TABLE and CREATE
// INDEX definitions have taNone.
enum TAlteration : std::uint8_t {
    taNone = 0,
    taAdd = 1,
    taRedefine = 2,
    taDrop = 3,
};

// The planner marks (TExpToken::PlannerMarks) of a condition node that the SQL layer sets.
inline constexpr int kJoinKindMark = 0;    // TJoinKind of a comparison between two columns
inline constexpr int kJoinClauseMark = 1;  // 1: the node comes from a JOIN ... ON condition

}  // namespace koralind::sql
