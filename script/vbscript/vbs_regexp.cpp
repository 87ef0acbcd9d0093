/*
 * Implements the RegExp object that scripts use, on top of PCRE2 working on UTF-8 bytes. Setting a
 * property stores the value and drops the compiled pattern; Test, Replace and Execute all go
 * through Search, which compiles again when needed and returns matches as byte spans. Replace
 * builds its text straight from those spans, while Execute turns them into Match objects in a
 * collection, with positions counted in characters. In all three classes a member's id is its
 * place in the name list given to NativeObject, so the list and the switch in Call must change
 * together.
 */
#include "script/vbscript/vbs_regexp.h"

// Must come before pcre2.h, which uses it to choose the functions for 8-bit units, the bytes of a
// std::string.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "script/vbscript/vbs_native_object.h"
#include "script/vbscript/vbs_run_errors.h"
#include "script/vbscript/vbs_text.h"

namespace koralind::script::vbscript {

namespace {

using platform::Variant;

// Generous for real patterns on real texts, and reached within a fraction of a second by a
// pattern whose backtracking grows exponentially.
constexpr std::uint32_t kMatchStepLimit = 5'000'000;
// Going past this or the heap limit ends the match with an error code, which Search reports as
// kErrOutOfStack, the same as for the step limit.
constexpr std::uint32_t kBacktrackDepthLimit = 100'000;
// PCRE2 takes this limit in KiB: 64 * 1024 KiB is 64 MiB.
constexpr std::uint32_t kBacktrackHeapLimitKiB = 64 * 1024;

// PCRE2's objects must go back through its own free functions, so the unique_ptr members of RegExp
// need these deleters.
struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

// The place of a byte offset in characters, as scripts count positions.
std::int32_t CharIndex(const std::string& text, std::size_t byteOffset) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so each character counts
    // once, at its first byte. In "aéb" the b is at byte 3, and the bytes before it hold two first
    // bytes, so its index is 2. The offset must not exceed the length of the text.
    std::int32_t count = 0;
    for (std::size_t i = 0; i < byteOffset; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
    }
    return count;
}

// Shared by Item and by SubMatches(n) on a match. Takes exactly one argument, counted from 0; a
// negative index or one equal to the number of items raises kErrInvalidCall.
Variant IndexedItem(const std::vector<Variant>& items, std::vector<Variant>& args) {
    RequireArgCount(args, 1, 1);
    const std::int32_t index = platform::VarToInteger(PlainValue(args[0]));
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
        RaiseRuntime(kErrInvalidCall);
    }
    return items[static_cast<std::size_t>(index)];
}

// A read-only collection: Item (the default member), Count, and For Each over the items. Both
// Matches and SubMatches are one.
class ItemCollection final : public NativeObject {
public:
    explicit ItemCollection(std::vector<Variant> items)
        : NativeObject({"Item", "Count"}), items_(std::move(items)) {}

    // The default member needs an index, so the collection on its own has no value to offer,
    // unlike a Match.
    bool GetDefaultValue(Variant&) override { return false; }

protected:
    Variant Call(DispId id, bool put, std::vector<Variant>& args) override {
        if (put) RaiseRuntime(kErrIllegalAssignment);
        switch (id) {
            case 0:
                return IndexedItem(items_, args);
            case 1:
                RequireArgCount(args, 0, 0);
                return Variant(static_cast<std::int32_t>(items_.size()));
            case kDispIdNewEnum:
                // For Each walks an array made from the items at the time of the request.
                return platform::VarArrayOf(items_);
            default:
                RaiseRuntime(kErrNoSuchMember);
        }
    }

private:
    std::vector<Variant> items_;
};

// One match: Value (the default member), FirstIndex, Length, SubMatches.
class Match final : public NativeObject {
public:
    // Everything is worked out beforehand and held as copies, so a match does not depend on the
    // searched text or on the RegExp afterwards. The position and length are in characters.
    Match(std::string value, std::int32_t firstIndex, std::int32_t length,
          std::vector<Variant> subMatches)
        : NativeObject({"Value", "FirstIndex", "Length", "SubMatches"}),
          value_(std::move(value)),
          firstIndex_(firstIndex),
          length_(length),
          subMatches_(std::move(subMatches)) {}

    // Lets a match stand for its text where a plain value is wanted.
    bool GetDefaultValue(Variant& value) override {
        value = Variant::FromOleStr(value_);
        return true;
    }

protected:
    Variant Call(DispId id, bool put, std::vector<Variant>& args) override {
        if (put) RaiseRuntime(kErrIllegalAssignment);
        switch (id) {
            case 0:
                RequireArgCount(args, 0, 0);
                return Variant::FromOleStr(value_);
            case 1:
                RequireArgCount(args, 0, 0);
                return Variant(firstIndex_);
            case 2:
                RequireArgCount(args, 0, 0);
                return Variant(length_);
            case 3:
                // m.SubMatches(0) reads the collection's default member.
                if (!args.empty()) return IndexedItem(subMatches_, args);
                // Each read of SubMatches without an index makes a new collection with its own
                // copy of the items.
                return Variant::FromDispatch(std::make_shared<ItemCollection>(subMatches_));
            default:
                RaiseRuntime(kErrNoSuchMember);
        }
    }

private:
    std::string value_;
    std::int32_t firstIndex_;
    std::int32_t length_;
    std::vector<Variant> subMatches_;
};

// A match in byte offsets; a group that took no part has no span.
struct Span {
    // The end is exclusive, so the length is end - start, and equal offsets are an empty match.
    std::size_t start = 0;
    std::size_t end = 0;
};
struct Found {
    Span whole;
    // Holds group 1 at index 0, because the whole match is kept apart.
    std::vector<std::optional<Span>> groups;
};

// Starts at 1 to skip the empty name at place 0 of the constructor's list; the order must follow
// that list.
enum RegExpMember : DispId {
    kPattern = 1,
    kIgnoreCase,
    kGlobal,
    kMultiline,
    kTest,
    kReplace,
    kExecute,
};

// Keeps the compiled pattern between calls, so repeated matching with unchanged properties
// compiles once.
class RegExp final : public NativeObject {
public:
    RegExp()
        : NativeObject(
              {"", "Pattern", "IgnoreCase", "Global", "Multiline", "Test", "Replace", "Execute"}) {}

    // The empty name at place 0 has no case in Call either, so id 0 ends in kErrNoSuchMember.
    bool GetDefaultValue(Variant&) override { return false; }

protected:
    Variant Call(DispId id, bool put, std::vector<Variant>& args) override {
        switch (id) {
            case kPattern:
                if (put) return SetOption(args, [&](const Variant& v) { pattern_ = VbsText(v); });
                return Variant::FromOleStr(pattern_);
            case kIgnoreCase:
                if (put) return SetOption(args, [&](const Variant& v) { ignoreCase_ = Flag(v); });
                return Variant(ignoreCase_);
            case kGlobal:
                if (put) return SetOption(args, [&](const Variant& v) { global_ = Flag(v); });
                return Variant(global_);
            case kMultiline:
                if (put) return SetOption(args, [&](const Variant& v) { multiline_ = Flag(v); });
                return Variant(multiline_);
            case kTest:
                RequireMethod(put, args, 1);
                // One match is enough for the answer, so Global has no say here.
                return Variant(!Search(Subject(args[0]), false).empty());
            case kReplace:
                RequireMethod(put, args, 2);
                return Variant::FromOleStr(Replace(Subject(args[0]), Subject(args[1])));
            case kExecute:
                RequireMethod(put, args, 1);
                return Execute(Subject(args[0]));
            default:
                RaiseRuntime(kErrNoSuchMember);
        }
    }

private:
    template <typename Apply>
    Variant SetOption(std::vector<Variant>& args, Apply apply) {
        RequireArgCount(args, 1, 1);
        // The value is converted before anything is stored. If that raises an error, the old
        // property and the compiled pattern both stay in use.
        apply(PlainValue(args[0]));
        // Makes the next Search compile again. A faulty pattern is therefore reported by the first
        // Test, Replace or Execute, not when Pattern is set.
        code_.reset();
        return Variant();
    }

    static bool Flag(const Variant& value) { return platform::VarToBoolean(value); }

    // Must run before the caller reads args[0] or args[1], since it is what guarantees that they
    // exist.
    static void RequireMethod(bool put, const std::vector<Variant>& args, std::size_t count) {
        if (put) RaiseRuntime(kErrIllegalAssignment);
        RequireArgCount(args, count, count);
    }

    // The methods' texts convert as automation does, not as VBScript's CStr: a Boolean is
    // its number, "-1" or "0".
    static std::string Subject(const Variant& value) {
        const Variant plain = PlainValue(value);
        // Null has no text to search in or to insert, so it raises an error before any conversion.
        if (platform::VarIsNull(plain)) RaiseRuntime(kErrInvalidNull);
        if (plain.VarType() == platform::varBoolean) return plain.BooleanValue() ? "-1" : "0";
        return VbsText(plain);
    }

    // Gives a script its own error number for brackets, parentheses, quantifiers and ranges; other
    // compile errors share the general syntax number.
    static std::int32_t CompileErrorNumber(int code) {
        switch (code) {
            case PCRE2_ERROR_MISSING_SQUARE_BRACKET:
                return kErrRegExpBracket;
            case PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS:
                return kErrRegExpParen;
            case PCRE2_ERROR_QUANTIFIER_INVALID:
            case PCRE2_ERROR_QUANTIFIER_OUT_OF_ORDER:
                return kErrRegExpQuantifier;
            case PCRE2_ERROR_CLASS_RANGE_ORDER:
                return kErrRegExpRange;
            default:
                return kErrRegExpSyntax;
        }
    }

    void Compile() {
        // Relies on SetOption clearing code_ whenever a property changes; code that changes
        // pattern_ or a flag another way must do the same.
        if (code_) return;
        // JavaScript's reading of the syntax: \u and \x escapes, a back reference to a group
        // that took no part matches the empty text, and $ ends only the whole text unless
        // Multiline is on.
        std::uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF;
        // By default PCRE2 lets $ match before a final line break too, so "a$" would be found in
        // "a" followed by a newline. PCRE2_DOLLAR_ENDONLY stops that, and it has no meaning
        // together with PCRE2_MULTILINE.
        options |= multiline_ ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
        if (ignoreCase_) options |= PCRE2_CASELESS;
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(),
                                  options, &error, &errorOffset, nullptr));
        if (!code_) RaiseRuntime(CompileErrorNumber(error));
        // Sized for this pattern's groups, so it has to be made anew with each compiled pattern.
        matchData_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
        // The limits do not depend on the pattern, so the context is made once and kept.
        if (!context_) {
            context_.reset(pcre2_match_context_create(nullptr));
            pcre2_set_match_limit(context_.get(), kMatchStepLimit);
            pcre2_set_depth_limit(context_.get(), kBacktrackDepthLimit);
            pcre2_set_heap_limit(context_.get(), kBacktrackHeapLimitKiB);
        }
        if (!matchData_ || !context_) RaiseRuntime(kErrOutOfMemory);
    }

    // The first match, or every match when all is set; an empty match moves the search on by
    // one character, as JavaScript does.
    std::vector<Found> Search(const std::string& text, bool all) {
        Compile();
        std::vector<Found> found;
        std::size_t offset = 0;
        // The offset may equal the length, so that a pattern such as "$" can still match the empty
        // text at the end.
        while (offset <= text.size()) {
            // Gets the whole text and an offset rather than the rest of the text, so ^ and
            // look-behind still see what comes before the starting point.
            const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()),
                                       text.size(), offset, 0, matchData_.get(), context_.get());
            if (rc == PCRE2_ERROR_NOMATCH) break;
            if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
                rc == PCRE2_ERROR_HEAPLIMIT) {
                RaiseRuntime(kErrOutOfStack);
            }
            if (rc == PCRE2_ERROR_NOMEMORY) RaiseRuntime(kErrOutOfMemory);
            if (rc < 0) RaiseRuntime(kErrInvalidCall);  // a text that is not valid UTF-8
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData_.get());
            Found match;
            match.whole = {ovector[0], ovector[1]};
            // Counts the pairs, the whole match included, hence the loop from 1. The return value
            // would not do: for "(a)|(b)" on "a" it is 2, while there are 3 pairs, and group 2
            // must still be listed as having no span.
            const std::uint32_t groups = pcre2_get_ovector_count(matchData_.get());
            for (std::uint32_t g = 1; g < groups; ++g) {
                if (ovector[2 * g] == PCRE2_UNSET) {
                    match.groups.emplace_back();
                } else {
                    match.groups.push_back(Span{ovector[2 * g], ovector[2 * g + 1]});
                }
            }
            found.push_back(std::move(match));
            if (!all) break;
            offset = ovector[1];
            // An empty match would be found again at the same place forever. With "x*" on "é" the
            // first match is at byte 0; the offset goes to 1, inside the character, and then on to
            // 2, where the last empty match is found. PCRE2 rejects a start in the middle of a
            // character, so the inner loop has to pass the continuation bytes.
            if (ovector[1] == ovector[0]) {
                if (offset >= text.size()) break;
                ++offset;
                while (offset < text.size() &&
                       (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) {
                    ++offset;
                }
            }
        }
        return found;
    }

    // Without a match the result is an empty collection, not an error. Global decides between the
    // first match and all of them.
    Variant Execute(const std::string& text) {
        std::vector<Variant> matches;
        for (const Found& found : Search(text, global_)) {
            std::vector<Variant> subMatches;
            for (const std::optional<Span>& group : found.groups) {
                // A group that took no part gives an empty Variant, so the numbering of the groups
                // after it does not shift.
                subMatches.push_back(group ? Variant::FromOleStr(text.substr(
                                                 group->start, group->end - group->start))
                                           : Variant());
            }
            // Both ends are converted and then subtracted, because a length in bytes would be too
            // large for text beyond ASCII: an "a" after "é" spans bytes 2 to 3 and gets index 1
            // and length 1.
            const std::int32_t first = CharIndex(text, found.whole.start);
            const std::int32_t last = CharIndex(text, found.whole.end);
            matches.push_back(Variant::FromDispatch(std::make_shared<Match>(
                text.substr(found.whole.start, found.whole.end - found.whole.start), first,
                last - first, std::move(subMatches))));
        }
        return Variant::FromDispatch(std::make_shared<ItemCollection>(std::move(matches)));
    }

    // Copies the text between matches and puts the expanded replacement in place of each match.
    // With Global, "\d" and "#", the text "a1b2" gives "a" and "#", then "b" and "#", so "a#b#".
    // With no match the text comes back unchanged. This needs the spans in ascending order, as
    // Search returns them.
    std::string Replace(const std::string& text, const std::string& replacement) {
        std::string out;
        std::size_t copied = 0;
        for (const Found& found : Search(text, global_)) {
            out.append(text, copied, found.whole.start - copied);
            AppendReplacement(out, text, found, replacement);
            copied = found.whole.end;
        }
        out.append(text, copied);
        return out;
    }

    // $$, $& (the match), $` (the text before it), $' (the text after it), $n and $nn (a group;
    // two digits when that group exists). Any other $ stays as written.
    static void AppendReplacement(std::string& out, const std::string& text, const Found& found,
                                  const std::string& replacement) {
        const auto appendSpan = [&](std::size_t start, std::size_t end) {
            out.append(text, start, end - start);
        };
        // Returns nothing past the end of the replacement, so the look at a second digit below
        // needs no length check of its own.
        const auto digit = [&](std::size_t at) -> std::optional<std::size_t> {
            if (at >= replacement.size() || replacement[at] < '0' || replacement[at] > '9') {
                return std::nullopt;
            }
            return static_cast<std::size_t>(replacement[at] - '0');
        };
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            const char c = replacement[i];
            // A $ as the last character has nothing after it to form a code and is copied as it
            // is.
            if (c != '$' || i + 1 == replacement.size()) {
                out += c;
                continue;
            }
            const char next = replacement[i + 1];
            if (next == '$') {
                out += '$';
            } else if (next == '&') {
                appendSpan(found.whole.start, found.whole.end);
            } else if (next == '`') {
                appendSpan(0, found.whole.start);
            } else if (next == '\'') {
                appendSpan(found.whole.end, text.size());
            } else if (const std::optional<std::size_t> first = digit(i + 1)) {
                std::size_t group = *first;
                std::size_t used = 1;
                const std::optional<std::size_t> second = digit(i + 2);
                // With one group "$12" is group 1 followed by a "2"; with twelve it is group 12.
                // "$01" means group 1 and uses both digits.
                if (second && *first * 10 + *second >= 1 &&
                    *first * 10 + *second <= found.groups.size()) {
                    group = *first * 10 + *second;
                    used = 2;
                }
                // Writes just the $ and leaves i in place, so the digits follow as ordinary
                // characters: "$0" stays "$0".
                if (group == 0 || group > found.groups.size()) {
                    out += c;
                    continue;
                }
                // Group n is at index n - 1. A group without a span adds nothing, but its digits
                // are still skipped.
                if (const auto& span = found.groups[group - 1]) appendSpan(span->start, span->end);
                i += used;
                continue;
            } else {
                out += c;
                continue;
            }
            // Skips the character after the $ for the four two-character codes; the loop's own
            // step skips the $.
            ++i;
        }
    }

    std::string pattern_;
    bool ignoreCase_ = false;
    bool global_ = false;
    bool multiline_ = false;
    // Null means that the pattern must be compiled before the next match.
    std::unique_ptr<pcre2_code, CodeDeleter> code_;
    // Each pcre2_match call overwrites this, which is why Search copies the offsets into Found
    // before it goes on.
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> matchData_;
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context_;
};

}  // namespace

// Each call makes a separate object with its own properties, and IgnoreCase, Global and Multiline
// start as False.
IDispatchRef NewRegExp() {
    return std::make_shared<RegExp>();
}

}  // namespace koralind::script::vbscript
