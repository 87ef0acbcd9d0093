/*
 * Compares text in the order of the user's locale, copies it between buffers and checks declared
 * field sizes. The comparison functions all end in Collate, which cuts both texts to the wanted
 * number of characters, asks an ICU collator for their order and falls back to comparing bytes
 * when ICU cannot give one. Each thread has its own collators, one per strength, opened on first
 * use.
 */
#include "sql/text_helpers.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/base/path_helpers.h"
#include "engine/base/string_helpers.h"
#include "platform/db/database_error.h"
#include "platform/utf8.h"

namespace koralind::sql {

namespace {

// Platform field type numbers whose sizes are declared.
constexpr int kFieldTypeString = 1;
constexpr int kFieldTypeBCD = 8;
constexpr int kFieldTypeBytes = 12;
constexpr int kFieldTypeVarBytes = 13;

constexpr int kMaxDeclaredTextSize = 250;
constexpr int kMaxBCDSize = 8;

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// A collator of the default locale at one strength, opened again when the default locale changes.
// Collators are kept per thread, as opening one is costly and one instance is not shared safely.
class DefaultLocaleCollator {
public:
    explicit DefaultLocaleCollator(UColAttributeValue strength) : strength_(strength) {}

    // Null when ICU cannot open a collator.
    const UCollator* Get() {
        const char* locale = uloc_getDefault();
        if (!collator_ || locale_ != locale) {
            UErrorCode status = U_ZERO_ERROR;
            collator_.reset(ucol_open(locale, &status));
            // ICU's warnings, such as the one for using default locale data, do not count as
            // failures here, so such a collator stays in use.
            if (U_FAILURE(status)) collator_.reset();
            if (collator_) ucol_setStrength(collator_.get(), strength_);
            // Stored even when opening failed; collator_ is null then, so the next call tries
            // again.
            locale_ = locale;
        }
        return collator_.get();
    }

private:
    UColAttributeValue strength_;
    std::string locale_;
    CollatorPtr collator_;
};

// compare may return any magnitude, so the result is brought to -1, 0 or 1, the values ICU's
// result has too.
int CompareBytes(std::string_view a, std::string_view b) {
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// length counts characters, not bytes: the first 2 characters of "été" take 3 bytes.
std::string_view FirstCharacters(std::string_view text, int length) {
    if (length <= 0) return text;
    return text.substr(0, engine::Utf8ByteOffset(text, static_cast<size_t>(length)));
}

// The cut comes before the comparison, so "stamp" and "stamps" are equal at length 5.
int Collate(DefaultLocaleCollator& collator, std::string_view text1, std::string_view text2,
            int length) {
    text1 = FirstCharacters(text1, length);
    text2 = FirstCharacters(text2, length);
    const UCollator* ucollator = collator.Get();
    if (ucollator == nullptr) return CompareBytes(text1, text2);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        ucol_strcollUTF8(ucollator, text1.data(), static_cast<int32_t>(text1.size()), text2.data(),
                         static_cast<int32_t>(text2.size()), &status);
    if (U_FAILURE(status)) return CompareBytes(text1, text2);
    return static_cast<int>(result);
}

DefaultLocaleCollator& CaseSensitiveCollator() {
    // Tertiary strength makes letter case count, so "a" and "A" differ.
    thread_local DefaultLocaleCollator collator(UCOL_TERTIARY);
    return collator;
}

// Secondary strength: accents still count, letter case does not.
DefaultLocaleCollator& CaseInsensitiveCollator() {
    thread_local DefaultLocaleCollator collator(UCOL_SECONDARY);
    return collator;
}

}  // namespace

char* AnsiToNative(std::string_view ansiText, char* buffer, int maxLength) {
    const size_t limit = maxLength <= 0 ? 0 : static_cast<size_t>(maxLength);
    // size is at most limit, so the closing zero stays within maxLength + 1 bytes. With maxLength
    // 2, "aé" (3 bytes) is cut to "a", as half of the "é" would not be valid text.
    const size_t size = platform::Utf8PrefixLength(ansiText, limit);
    AnsiToNativeBuf(ansiText.data(), buffer, static_cast<int>(size));
    buffer[size] = '\0';
    return buffer;
}

void NativeToAnsi(const char* nativeText, std::string& ansiText) {
    ansiText.assign(nativeText, std::strlen(nativeText));
}

void AnsiToNativeBuf(const char* source, char* dest, int length) {
    // The test comes first because a negative length would turn into a huge size_t. memmove,
    // unlike memcpy, allows source and dest to overlap.
    if (length > 0) std::memmove(dest, source, static_cast<size_t>(length));
}

void NativeToAnsiBuf(const char* source, char* dest, int length) {
    if (length > 0) std::memmove(dest, source, static_cast<size_t>(length));
}

int NativeCompareStr(std::string_view text1, std::string_view text2, int length) {
    return Collate(CaseSensitiveCollator(), text1, text2, length);
}

// Turning the pointers into string views measures each text up to its zero, so both need one even
// when length is small.
int NativeCompareStrBuf(const char* text1, const char* text2, int length) {
    return NativeCompareStr(text1, text2, length);
}

int NativeCompareText(std::string_view text1, std::string_view text2, int length) {
    return Collate(CaseInsensitiveCollator(), text1, text2, length);
}

int NativeCompareTextBuf(const char* text1, const char* text2, int length) {
    return NativeCompareText(text1, text2, length);
}

bool IsPathDatabaseName(std::string_view name) {
    return engine::IsPathName(name);
}

void CheckFieldSize(int fieldType, int size) {
    bool fits;
    switch (fieldType) {
        case kFieldTypeString:
        case kFieldTypeBytes:
        case kFieldTypeVarBytes:
            fits = size >= 1 && size <= kMaxDeclaredTextSize;
            break;
        case kFieldTypeBCD:
            fits = size >= 0 && size <= kMaxBCDSize;
            break;
        default:
            // Types without a declared size accept 0 alone. A string needs at least 1, so 0 fails
            // there, while a BCD field accepts it.
            fits = size == 0;
    }
    if (!fits) platform::db::DatabaseError("Invalid field size");
}

}  // namespace koralind::sql
