/*
 * Turns the signature of a registered routine into the descriptors held by TMethodInfo.
 * BuildParamDescriptors runs Describe on each parameter, and Describe combines the type's row of
 * the constant table kRows with a type code from TypeCodeOf. For array types that code comes from
 * two process-wide lists which grow as element types are first met, so describing a signature can
 * change shared state; a lock covers those lists.
 */
#include "script/method_info.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "platform/class_info_builder.h"
#include "platform/mutex.h"
#include "script/script_error.h"

namespace koralind::script {

namespace {

using R = TConvertRow;

// One row per TConvertRow, in its order: frame size, then ToParam, FromNative, ToNative.
constexpr std::array<TTypeConvertInfo, 27> kRows = {{
    {R::ShortString, 256, true, true, true},
    {R::Class, 4, true, true, true},
    {R::MethodPointer, 8, false, false, false},
    {R::AnsiString, 16, true, true, true},
    {R::WideString, 4, true, true, true},
    {R::Variant, 16, true, true, true},
    {R::Interface, 4, true, true, true},
    {R::Boolean, 1, true, true, true},
    {R::SignedByte, 1, true, true, true},
    {R::UnsignedByte, 1, true, true, true},
    {R::Signed16, 2, true, true, true},
    {R::Unsigned16, 2, true, true, true},
    {R::Signed32, 4, true, true, true},
    {R::Unsigned32, 4, true, true, true},
    {R::Single, 4, true, true, true},
    {R::Double, 8, true, true, true},
    {R::Extended, 10, true, true, true},
    {R::Comp, 8, true, true, true},
    {R::Currency, 8, true, true, true},
    {R::Real, 8, true, true, true},
    {R::PChar, 4, true, true, true},
    {R::PWideChar, 4, true, true, true},
    {R::Untyped, 8, false, false, false},
    {R::ArrayOfConst, 8, true, false, true},
    {R::Pointer, 4, true, true, true},
    {R::OpenArray, 8, true, false, false},
    {R::DynArray, 4, true, false, false},
}};

// The element types of open-array and dynamic-array parameters, in order of first use.
struct ArrayTypeLists {
    // Held by MakeOpenArrayType and MakeDynArrayType over the whole search and insertion, so two
    // threads cannot give one element type two codes.
    platform::Mutex Lock;
    std::vector<TConvertRow> OpenArrays GUARDED_BY(Lock);
    std::vector<TConvertRow> DynArrays GUARDED_BY(Lock);
};

// Created on first use and never destroyed, so codes can still be asked for while other statics
// are being torn down.
ArrayTypeLists& ArrayTypes() {
    static ArrayTypeLists* lists = new ArrayTypeLists;
    return *lists;
}

// Returns the index of row, appending it when it is new. The caller holds the lock. Entries are
// never removed or reordered, so an index once given out stays valid.
std::int32_t PositionIn(std::vector<TConvertRow>& list, TConvertRow row, std::size_t limit) {
    auto found = std::find(list.begin(), list.end(), row);
    if (found == list.end()) {
        // Checked only before an insertion: a row already listed is still found in a full list.
        if (list.size() >= limit) throw EScriptError("Too many array parameter types");
        found = list.insert(list.end(), row);
    }
    return static_cast<std::int32_t>(found - list.begin());
}

bool CannotBeResult(TConvertRow row) {
    return row == R::Untyped || row == R::ArrayOfConst || row == R::OpenArray || row == R::DynArray;
}

// PSize is the size of the value even when its address is passed: a var Signed32 gets PSize 4,
// Flags 1 and UseRegister 1, a ShortString 256, 1 and 0.
TParamRec Describe(const TParamType& type) {
    const TTypeConvertInfo& info = GetTypeConvertInfo(type.Row);
    TParamRec rec;
    rec.PSize = info.tSize;
    rec.Row = type.Row;
    rec.ElementRow = type.ElementRow;
    rec.TypeCode = TypeCodeOf(type);
    // An open array keeps bit 0 clear even as a var parameter.
    bool byAddress = type.IsVar || type.Row == R::Variant || type.Row == R::ShortString;
    rec.Flags = byAddress && type.Row != R::OpenArray ? 1 : 0;
    // Size decides except for four rows: AnsiString (16 bytes), ArrayOfConst and OpenArray (8
    // each) count as register parameters, while Single does not despite its 4 bytes.
    bool inRegister = type.Row == R::AnsiString || type.Row == R::ArrayOfConst ||
                      type.Row == R::OpenArray || (info.tSize <= 4 && type.Row != R::Single);
    rec.UseRegister = inRegister ? 1 : 0;
    return rec;
}

}  // namespace

// The enum value is the index, so kRows must keep the order of TConvertRow. A value past the last
// row makes at() throw std::out_of_range.
const TTypeConvertInfo& GetTypeConvertInfo(TConvertRow row) {
    return kRows.at(static_cast<std::size_t>(row));
}

// The first element type gets 1000, the next different one 1001, and a repeated one its earlier
// code. The limit is 32999 - 1000 + 1 = 32000 types.
std::int32_t MakeOpenArrayType(TConvertRow elementRow) {
    ArrayTypeLists& lists = ArrayTypes();
    platform::MutexLock guard(lists.Lock);
    return kFirstOpenArrayType +
           PositionIn(lists.OpenArrays, elementRow, kLastOpenArrayType - kFirstOpenArrayType + 1);
}

// Numbered independently of the open arrays: the same element row may be 1000 there and 33001
// here.
std::int32_t MakeDynArrayType(TConvertRow elementRow) {
    ArrayTypeLists& lists = ArrayTypes();
    platform::MutexLock guard(lists.Lock);
    return kFirstDynArrayType +
           PositionIn(lists.DynArrays, elementRow, kLastDynArrayType - kFirstDynArrayType + 1);
}

std::int32_t TypeCodeOf(const TParamType& type) {
    switch (type.Row) {
        case R::PChar:
            return PCharTypeInfo;
        case R::PWideChar:
            return PWideCharTypeInfo;
        case R::Real:
            return RealTypeInfo;
        case R::Untyped:
            return UntypedTypeInfo;
        case R::ArrayOfConst:
            return ArrayOfConstInfo;
        case R::Pointer:
            return PointerInfo;
        case R::OpenArray:
            return MakeOpenArrayType(type.ElementRow);
        case R::DynArray:
            return MakeDynArrayType(type.ElementRow);
        default:
            return 0;
    }
}

const platform::TClassInfo& TMethodInfo::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TMethodInfo>("TMethodInfo",
                                                 &platform::TObject::StaticClassInfo())
            .Integer("ParamCount", &TMethodInfo::ParamCount, &TMethodInfo::SetParamCount)
            .Build();
    return info;
}

// Accepts 0 to 32; other counts raise before Params is touched. Shrinking drops the last
// descriptors.
void TMethodInfo::SetParamCount(std::int32_t count) {
    if (count < 0 || count > MaxParams) throw EScriptError("Invalid number of parameters");
    Params.resize(static_cast<std::size_t>(count));
}

// The parameter count is checked before info is changed, the result type only after the parameters
// have been written.
void BuildParamDescriptors(std::span<const TParamType> params,
                           const std::optional<TParamType>& result, TCallConv callConv,
                           TMethodInfo& info, TMethodKind kind, bool hasSelf) {
    if (params.size() > static_cast<std::size_t>(MaxParams)) {
        throw EScriptError("Too many parameters");
    }
    info.Kind = kind;
    info.CallConv = callConv;
    info.HasSelf = hasSelf;
    info.StackSize = 0;
    info.Params.clear();
    for (const TParamType& param : params) {
        info.Params.push_back(Describe(param));
        // Register parameters count too. Sizes 2, 8 and 10 take 1, 2 and 3 words, so StackSize
        // becomes 4 + 8 + 12 = 24.
        info.StackSize += GetDWordSize(info.Params.back().PSize) * 4;
    }
    // Clears what an earlier use of info may have left, since a procedure assigns no result below.
    info.Result.reset();
    if (result) {
        if (CannotBeResult(result->Row)) throw EScriptError("Invalid result type");
        info.Result = Describe(*result);
    } else if (kind == TMethodKind::mtConstructor) {
        // Reached only when no result was declared; a constructor's declared result takes
        // precedence.
        info.Result = Describe(TParamType{R::Class});
    }
}

}  // namespace koralind::script
