/*
 * Looks up the type names a native declaration may use and tells how each one travels. The names
 * sit in one static table that is sorted on the first lookup and then searched by halves. Sorting
 * and searching share one comparison that ignores case, and they must go on sharing it, because a
 * binary search in a table ordered by another rule misses entries. The kind found here decides
 * later whether a value can be passed at all.
 */
#include "script/delphi/external_types.h"

#include <algorithm>
#include <array>

#include "platform/text_compare.h"

namespace koralind::script::delphi {

namespace {

using K = ExternalKind;

// Sorted without regard to case on first use, for the binary search.
std::array<ExternalType, 110> kTypes = {{
    {"PChar", K::PChar},
    {"PAnsiChar", K::PChar},
    {"PWideChar", K::PWideChar},
    {"Array of const", K::ArrayOfConst},
    {"Pointer", K::Pointer},
    {"Byte", K::UInt8},
    {"UCHAR", K::UInt8},
    {"LOBYTE", K::UInt8},
    {"Word", K::UInt16},
    {"LANGID", K::UInt16},
    {"SECURITY_DESCRIPTOR_CONTROL", K::UInt16},
    {"LOWORD", K::UInt16},
    {"ATOM", K::UInt16},
    {"TAtom", K::UInt16},
    {"ShortInt", K::Int8},
    {"COLOR16", K::Int8},
    {"SHORT", K::Int16},
    {"Integer", K::Int32},
    {"WPARAM", K::Int32},
    {"LPARAM", K::Int32},
    {"LRESULT", K::Int32},
    {"LCSCSTYPE", K::Int32},
    {"LCSGAMUTMATCH", K::Int32},
    {"FXPT16DOT16", K::Int32},
    {"FXPT2DOT30", K::Int32},
    {"LongWord", K::UInt32},
    {"Cardinal", K::UInt32},
    {"DWORD", K::UInt32},
    {"UINT", K::UInt32},
    {"ULONG", K::UInt32},
    {"LCID", K::UInt32},
    {"THandle", K::UInt32},
    {"SID_NAME_USE", K::UInt32},
    {"AUDIT_EVENT_TYPE", K::UInt32},
    {"SECURITY_INFORMATION", K::UInt32},
    {"HGLOBAL", K::UInt32},
    {"HLOCAL", K::UInt32},
    {"HFILE", K::UInt32},
    {"COLORREF", K::UInt32},
    {"TColorRef", K::UInt32},
    {"HDWP", K::UInt32},
    {"HELPPOLY", K::UInt32},
    {"LCTYPE", K::UInt32},
    {"CALTYPE", K::UInt32},
    {"CALID", K::UInt32},
    {"REGSAM", K::UInt32},
    {"ACCESS_MASK", K::UInt32},
    {"HWND", K::UInt32},
    {"HHOOK", K::UInt32},
    {"HGDIOBJ", K::UInt32},
    {"HACCEL", K::UInt32},
    {"HBITMAP", K::UInt32},
    {"HBRUSH", K::UInt32},
    {"HCOLORSPACE", K::UInt32},
    {"HDC", K::UInt32},
    {"HGLRC", K::UInt32},
    {"HDESK", K::UInt32},
    {"HENHMETAFILE", K::UInt32},
    {"HFONT", K::UInt32},
    {"HICON", K::UInt32},
    {"HCURSOR", K::UInt32},
    {"HMENU", K::UInt32},
    {"HMETAFILE", K::UInt32},
    {"HINST", K::UInt32},
    {"HMODULE", K::UInt32},
    {"HPALETTE", K::UInt32},
    {"HPEN", K::UInt32},
    {"HRGN", K::UInt32},
    {"HRSRC", K::UInt32},
    {"HSTR", K::UInt32},
    {"HTASK", K::UInt32},
    {"HWINSTA", K::UInt32},
    {"HKL", K::UInt32},
    {"HKEY", K::UInt32},
    {"LONGLONG", K::Int64},
    {"TLargeInteger", K::Int64},
    {"BOOL", K::Bool32},
    {"Boolean", K::Boolean},
    {"SECURITY_CONTEXT_TRACKING_MODE", K::Boolean},
    {"TAclInformationClass", K::Enumeration},
    {"TTokenType", K::Enumeration},
    {"TTokenInformationClass", K::Enumeration},
    {"TComStateFlag", K::Enumeration},
    {"TComStateFlags", K::Set},
    {"TOwnerDrawState", K::Set},
    {"_GET_FILEEX_INFO_LEVELS", K::Enumeration},
    {"TGetFileExInfoLevels", K::Enumeration},
    {"GET_FILEEX_INFO_LEVELS", K::Enumeration},
    {"_FINDEX_INFO_LEVELS", K::Enumeration},
    {"TFindexInfoLevels", K::Enumeration},
    {"FINDEX_INFO_LEVELS", K::Enumeration},
    {"_FINDEX_SEARCH_OPS", K::Enumeration},
    {"TFindexSearchOps", K::Enumeration},
    {"FINDEX_SEARCH_OPS", K::Enumeration},
    {"Char", K::AnsiChar},
    {"WCHAR", K::WideChar},
    {"WideChar", K::WideChar},
    {"ShortString", K::ShortString},
    {"String", K::PChar},
    {"AnsiString", K::PChar},
    {"WideString", K::PWideChar},
    {"Single", K::Single},
    {"Double", K::Double},
    {"Extended", K::Extended},
    {"Currency", K::Currency},
    {"TDateTime", K::Double},
    {"Variant", K::Variant},
    {"OleVariant", K::Variant},
    {"TObject", K::Object},
    {"IUnknown", K::Interface},
}};

// Two table names that differ only in case would count as equal here, and which of them a lookup
// returned would then depend on the sort.
bool NameLess(std::string_view a, std::string_view b) {
    return platform::CompareText(a, b) < 0;
}

// The initialiser of a static local runs once, even when several threads arrive together. Table
// entries can therefore be added in whatever order reads best, but the array size, here and at the
// table, has to follow their number.
const std::array<ExternalType, 110>& SortedTypes() {
    static const bool sorted = [] {
        // The sort moves entries, so it has to be finished before a pointer into the table is
        // handed out; FindExternalType ensures this by reaching the table through SortedTypes.
        std::sort(kTypes.begin(), kTypes.end(), [](const ExternalType& a, const ExternalType& b) {
            return NameLess(a.Name, b.Name);
        });
        return true;
    }();
    (void)sorted;
    return kTypes;
}

}  // namespace

const ExternalType* FindExternalType(std::string_view name) {
    const auto& types = SortedTypes();
    auto found = std::lower_bound(
        types.begin(), types.end(), name,
        [](const ExternalType& type, std::string_view key) { return NameLess(type.Name, key); });
    // lower_bound gives the first entry not less than the name, which need not be a match:
    // "Integers" lands on the entry after Integer and gives null, while "dword" finds DWORD.
    if (found == types.end() || platform::CompareText(found->Name, name) != 0) return nullptr;
    // Points into the static table, so the caller does not own it and it stays valid while the
    // program runs.
    return &*found;
}

// A new kind counts as passable unless it is listed here. Untyped passes because it travels as an
// address, and Pointer passes because nil can be sent; the launcher itself limits Pointer further.
bool IsPassable(ExternalKind kind) {
    switch (kind) {
        case K::ArrayOfConst:
        case K::ShortString:
        case K::Variant:
        case K::Object:
        case K::Interface:
            return false;
        default:
            return true;
    }
}

}  // namespace koralind::script::delphi
