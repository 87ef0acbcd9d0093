#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/enum_set.h"

namespace koralind::platform::db {

// The enumerations keep the platform's ordinal order: scripts and stored forms see the numbers.

enum TDataSetState : std::uint8_t {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening,
};

// What a dataset tells its data sources and data links.
enum TDataEvent : std::uint8_t {
    deFieldChange,      // a field's value changed (the field given)
    deRecordChange,     // the record's values changed as a whole
    deDataSetChange,    // the buffer window was rebuilt
    deDataSetScroll,    // the window moved by the distance given
    deLayoutChange,     // fields were added, moved or changed their display
    deUpdateRecord,     // controls: write your pending edits into the record
    deUpdateState,      // the dataset's state changed
    deCheckBrowseMode,  // the dataset is about to leave the record or the edit
    dePropertyChange,   // a property that affects the definitions changed
    deFieldListChange,
    deFocusControl,  // move the input focus to the control of the field given
    deParentScroll,
};

enum TFieldKind : std::uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TGetMode : std::uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : std::uint8_t { grOK, grBOF, grEOF, grError };

// Where a record buffer stands: on a record, on the crack before the first or after the last
// record, or on a record being inserted.
enum TBookmarkFlag : std::uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TResyncOption : std::uint8_t { rmExact, rmCenter };
using TResyncMode = EnumSet<TResyncOption>;

enum TLocateOption : std::uint8_t { loCaseInsensitive, loPartialKey };
using TLocateOptions = EnumSet<TLocateOption>;

enum TFilterOption : std::uint8_t { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = EnumSet<TFilterOption>;

enum TDataAction : std::uint8_t { daFail, daAbort, daRetry };

enum TBlobStreamMode : std::uint8_t { bmRead, bmWrite, bmReadWrite };

enum TIndexOption : std::uint8_t {
    ixPrimary,
    ixUnique,
    ixDescending,
    ixCaseInsensitive,
    ixExpression,
    ixNonMaintained,
};
using TIndexOptions = EnumSet<TIndexOption>;

enum TFieldAttribute : std::uint8_t {
    faHiddenCol,
    faReadonly,
    faRequired,
    faLink,
    faUnNamed,
    faFixed,
};
using TFieldAttributes = EnumSet<TFieldAttribute>;

// A record buffer: bytes laid out by the dataset class that allocated it.
using TRecordBuffer = std::uint8_t*;
// A bookmark's bytes; empty stands for no bookmark.
using TBookmark = std::vector<std::uint8_t>;

}  // namespace koralind::platform::db
