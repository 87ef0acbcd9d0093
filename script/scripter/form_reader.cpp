/*
 * Turns the text of a form file into live components, with their names, property values, event
 * handler names and references to each other. A lexer hands out one token at a time, and the
 * reader walks the tokens by recursive descent, parsing a whole value before assigning it to the
 * component, sub-object or collection item its dotted name leads to. References are queued during
 * the walk and set in a last pass, since they may name components further down. Component
 * factories sit in a process-wide table behind a mutex. Reading just the header uses the same
 * lexer but creates nothing.
 */
#include "script/scripter/form_reader.h"

#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <vector>

#include "platform/item_collection.h"
#include "platform/mutex.h"
#include "platform/text_compare.h"
#include "script/name_compare.h"
#include "script/object_bridge.h"
#include "script/registry.h"
#include "script/script_error.h"
#include "script/scripter/event_binding.h"
#include "script/scripter/form_binary.h"
#include "script/scripter/form_values.h"
#include "script/unicode_text.h"

namespace koralind::script {

using platform::TPropInfo;
using platform::TTypeKind;
using platform::Variant;

namespace {

platform::Mutex& FactoryLock() {
    static platform::Mutex lock;
    return lock;
}

// The caller must hold FactoryLock for as long as it uses the returned map or an iterator into it,
// not just for this call.
std::map<std::string, TComponentFactory, NameLess>& Factories() REQUIRES(FactoryLock()) {
    static std::map<std::string, TComponentFactory, NameLess> factories;
    return factories;
}

enum class TokenKind { End, Ident, Integer, Float, String, Symbol };

// Kind tells which field counts: Text for Ident, String and Symbol, Integer or Float for the
// numbers.
struct Token {
    TokenKind Kind = TokenKind::End;
    std::string Text;
    std::int64_t Integer = 0;
    double Float = 0;
    std::size_t Line = 1;
};

// The text form's lexical level: identifiers may hold dots (Font.Name); strings are quoted runs
// and #nn character codes joined by +.
class FormLexer {
public:
    // The lexer keeps only a view of text, so the caller's buffer must outlive it. The first token
    // is read here, so construction itself can raise a form error.
    explicit FormLexer(std::string_view text) : text_(text) { Next(); }

    const Token& Current() const { return current_; }

    void Next() {
        SkipBlanks();
        current_ = Token{};
        current_.Line = line_;
        if (pos_ >= text_.size()) return;
        char c = text_[pos_];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            ReadIdent();
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+') {
            // A sign starts a number only when a digit follows at once: -5 is one Integer token,
            // while - 5 gives the symbol - and then the number 5.
            if ((c == '-' || c == '+') &&
                (pos_ + 1 >= text_.size() ||
                 !std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
                Symbol();
            } else {
                ReadNumber();
            }
        } else if (c == '\'' || c == '#') {
            ReadString();
        } else {
            Symbol();
        }
    }

    // The hexadecimal digits of a binary value, read right after its "{" up to the "}".
    std::string ReadBinaryBody() {
        // Needs { as the current token with nothing after it consumed: Next would split digits
        // such as 0A1B into a number and an identifier.
        std::string bytes;
        // Holds the first digit of a pair until its partner comes, -1 when none is waiting. Blanks
        // may fall between the two, so 0 A still gives the byte 0x0A.
        int high = -1;
        for (;;) {
            if (pos_ >= text_.size()) Fail("'}' expected");
            const char c = text_[pos_++];
            if (c == '}') break;
            if (c == '\n') ++line_;
            if (std::isspace(static_cast<unsigned char>(c))) continue;
            const int digit = HexDigit(c);
            if (digit < 0) Fail("Invalid binary value");
            if (high < 0) {
                high = digit;
            } else {
                bytes += static_cast<char>(high << 4 | digit);
                high = -1;
            }
        }
        if (high >= 0) Fail("Invalid binary value");
        Next();
        return bytes;
    }

    // The line comes from the current token, not from the reading position: within a binary value
    // it is the line of the {, and for an error raised after a value was read it is the line of
    // the token that follows the value.
    [[noreturn]] void Fail(const std::string& message) const {
        throw EScriptError("Error in form file at line " + std::to_string(current_.Line) + ": " +
                           message);
    }

private:
    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }

    void SkipBlanks() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
            if (text_[pos_] == '\n') ++line_;
            ++pos_;
        }
    }

    void Symbol() {
        current_.Kind = TokenKind::Symbol;
        current_.Text = std::string(1, text_[pos_++]);
    }

    void ReadIdent() {
        std::size_t start = pos_;
        while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
                                       text_[pos_] == '_' || text_[pos_] == '.')) {
            ++pos_;
        }
        current_.Kind = TokenKind::Ident;
        current_.Text = std::string(text_.substr(start, pos_ - start));
    }

    void ReadNumber() {
        std::size_t start = pos_++;
        bool isFloat = false;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '.' || c == 'e' || c == 'E') {
                // Signs are taken only once a point or an exponent has been seen, so 1e+5 is read
                // whole while 1-2 stops after the 1.
                isFloat = true;
            } else if (!std::isdigit(static_cast<unsigned char>(c)) &&
                       !((c == '-' || c == '+') && isFloat)) {
                break;
            }
            ++pos_;
        }
        std::string_view digits = text_.substr(start, pos_ - start);
        // std::from_chars accepts a leading minus but not a plus.
        if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
        const char* first = digits.data();
        const char* last = first + digits.size();
        std::from_chars_result parsed{};
        if (isFloat) {
            current_.Kind = TokenKind::Float;
            parsed = std::from_chars(first, last, current_.Float);
        } else {
            current_.Kind = TokenKind::Integer;
            parsed = std::from_chars(first, last, current_.Integer);
        }
        // The loop above gathers loosely and this test does the strict part: 1.2.3 is collected
        // whole, but parsing stops after 1.2 and parsed.ptr falls short of last. Numbers out of
        // range, such as an integer beyond 64 bits, fail through parsed.ec.
        if (parsed.ec != std::errc() || parsed.ptr != last) Fail("Invalid number");
    }

    // Gathers adjacent pieces into one token, so 'a'#13#10'b' becomes four characters. Blanks end
    // the string unless a + and another piece come after them.
    void ReadString() {
        current_.Kind = TokenKind::String;
        for (;;) {
            if (pos_ < text_.size() && text_[pos_] == '\'') {
                ReadQuoted();
            } else if (pos_ < text_.size() && text_[pos_] == '#') {
                ReadCharCode();
            } else {
                std::size_t save = pos_;
                SkipBlanks();
                if (pos_ < text_.size() && text_[pos_] == '+') {
                    ++pos_;
                    SkipBlanks();
                    if (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#'))
                        continue;
                }
                // Without a further piece the position goes back to just after the last one,
                // leaving the blanks and any + for Next. This is what keeps the two strings of
                // ('a' 'b') apart.
                pos_ = save;
                return;
            }
        }
    }

    void ReadQuoted() {
        ++pos_;
        for (;;) {
            if (pos_ >= text_.size() || text_[pos_] == '\n') Fail("Unterminated string");
            if (text_[pos_] == '\'') {
                // A doubled quote stands for one quote in the text: 'it''s' gives it's.
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                    current_.Text += '\'';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return;
            }
            current_.Text += text_[pos_++];
        }
    }

    void ReadCharCode() {
        std::size_t start = ++pos_;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        std::uint32_t code = 0;
        auto parsed = std::from_chars(text_.data() + start, text_.data() + pos_, code);
        if (parsed.ec != std::errc() || start == pos_) Fail("Invalid character code");
        AppendCharCode(code);
    }

    // Text forms may write a character beyond U+FFFF as its two UTF-16 units (#55357#56832):
    // a low surrogate right after a high one joins it into that one character.
    void AppendCharCode(std::uint32_t code) {
        std::string& text = current_.Text;
        // For #55357#56832 the high half stands at the end of the text as ED A0 BD when 56832
        // (0xDE00) arrives. Those bytes decode to 0xD83D and are cut off, and 0x10000 + (0x3D <<
        // 10) + 0x200 gives the one character U+1F600.
        if (code >= 0xDC00 && code <= 0xDFFF && text.size() >= 3) {
            const auto b0 = static_cast<unsigned char>(text[text.size() - 3]);
            const auto b1 = static_cast<unsigned char>(text[text.size() - 2]);
            const auto b2 = static_cast<unsigned char>(text[text.size() - 1]);
            // After ED, second bytes A0 to AF cover just the high surrogates; low ones have B0 to
            // BF there, so two low halves in a row are not joined.
            if (b0 == 0xED && b1 >= 0xA0 && b1 <= 0xAF && (b2 & 0xC0) == 0x80) {
                const std::uint32_t high = 0xD000u | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
                text.resize(text.size() - 3);
                code = 0x10000 + ((high - 0xD800) << 10) + (code - 0xDC00);
            }
        }
        AppendUtf8(text, code);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    Token current_;
};

bool IsObjectWord(const Token& token) {
    return token.Kind == TokenKind::Ident && (platform::SameText(token.Text, "object") ||
                                              platform::SameText(token.Text, "inherited") ||
                                              platform::SameText(token.Text, "inline"));
}

bool IsEndWord(const Token& token) {
    return token.Kind == TokenKind::Ident && platform::SameText(token.Text, "end");
}

bool IsSymbol(const Token& token, char symbol) {
    return token.Kind == TokenKind::Symbol && token.Text.size() == 1 && token.Text[0] == symbol;
}

// The text form of a form file in either form.
std::string TextForm(std::string_view bytes) {
    return IsBinaryForm(bytes) ? BinaryFormToText(bytes) : std::string(bytes);
}

// "object Name: TClass" (the name may be missing, as in "object TClass" of old files).
TFormHeader ReadObjectLine(FormLexer& lexer) {
    if (!IsObjectWord(lexer.Current())) lexer.Fail("'object' expected");
    lexer.Next();
    if (lexer.Current().Kind != TokenKind::Ident) lexer.Fail("Identifier expected");
    TFormHeader header;
    // The first identifier is taken as the class until a colon shows that it was the name, so
    // "object TPanel" gives an empty Name and the class TPanel.
    header.ClassName = lexer.Current().Text;
    lexer.Next();
    if (IsSymbol(lexer.Current(), ':')) {
        lexer.Next();
        if (lexer.Current().Kind != TokenKind::Ident) lexer.Fail("Class name expected");
        header.Name = header.ClassName;
        header.ClassName = lexer.Current().Text;
        lexer.Next();
    }
    if (IsSymbol(lexer.Current(), '[')) {
        while (!IsSymbol(lexer.Current(), ']')) {
            if (lexer.Current().Kind == TokenKind::End) lexer.Fail("']' expected");
            lexer.Next();
        }
        lexer.Next();
    }
    return header;
}

struct PendingReference {
    platform::TComponent* Component;
    const TPropInfo* Property;
    std::string Target;
};

// Serves one call of Read for one root. It holds references to root and options, so both must
// outlive it, as must the text.
class FormReader {
public:
    FormReader(std::string_view text, platform::TComponent& root, const TFormReadOptions& options)
        : lexer_(text), root_(root), options_(options) {}

    // The root already exists, so the class named in the text is read but not compared with the
    // root's own.
    void Read() {
        TFormHeader header = ReadObjectLine(lexer_);
        if (!header.Name.empty()) root_.SetName(header.Name);
        ReadBody(root_);
        ResolveReferences();
    }

private:
    // Takes properties and child objects in any order up to the matching end. The words end,
    // object, inherited and inline are tested first, so none can serve as a property name.
    void ReadBody(platform::TComponent& component) {
        for (;;) {
            const Token& token = lexer_.Current();
            if (token.Kind == TokenKind::End) lexer_.Fail("'end' expected");
            if (IsEndWord(token)) {
                lexer_.Next();
                return;
            }
            if (IsObjectWord(token)) {
                ReadChild();
            } else {
                ReadProperty(component);
            }
        }
    }

    void ReadChild() {
        TFormHeader header = ReadObjectLine(lexer_);
        // The lookup is on the root whatever the nesting depth. A child found by name, such as one
        // the root had before reading, is kept and only gets the properties listed; its class in
        // the text is then not used.
        platform::TComponent* child = root_.FindComponent(header.Name);
        if (child == nullptr) {
            child = CreateComponent(header.ClassName);
            try {
                child->SetName(header.Name);
            } catch (...) {
                // When SetName fails the child has already been created, so it is deleted here
                // before the error goes on to the caller.
                delete child;
                throw;
            }
        }
        ReadBody(*child);
    }

    platform::TComponent* CreateComponent(const std::string& className) {
        TComponentFactory factory;
        {
            // The factory is copied under the lock and called after its release, so that it may
            // itself register classes or read another form.
            platform::MutexLock lock(FactoryLock());
            auto found = Factories().find(className);
            if (found != Factories().end()) factory = found->second;
        }
        if (factory) return factory(&root_);
        if (const platform::TClassInfo* cls = FindRegisteredClass(className)) {
            if (const TMethodInfo* constructor = FindConstructor(*cls)) {
                Variant result;
                Variant args[] = {VarFromObject(&root_)};
                CallRegisteredMethod(TInstance::ClassReference(*cls), *constructor, args, result);
                // A result that is no component counts as if the class were unknown. One that did
                // not take the root as owner is inserted here, since children are looked up
                // through the root.
                auto* made = dynamic_cast<platform::TComponent*>(VarToObject(result));
                if (made != nullptr) {
                    if (made->Owner() != &root_) root_.InsertComponent(made);
                    return made;
                }
            }
        }
        lexer_.Fail("Class " + className + " not found");
    }

    void ReadProperty(platform::TComponent& component) {
        if (lexer_.Current().Kind != TokenKind::Ident) lexer_.Fail("Property name expected");
        std::string path = lexer_.Current().Text;
        lexer_.Next();
        if (!IsSymbol(lexer_.Current(), '=')) lexer_.Fail("'=' expected");
        lexer_.Next();
        TFormValue value = ReadValue(path);
        AssignPath(component, component, path, value);
    }

    TFormValue ReadValue(const std::string& path) {
        // A copy, because Next and the nested readers overwrite the lexer's current token.
        const Token token = lexer_.Current();
        TFormValue value;
        switch (token.Kind) {
            case TokenKind::Integer:
                value.Kind = TFormValue::TKind::Integer;
                value.Integer = token.Integer;
                break;
            case TokenKind::Float:
                value.Kind = TFormValue::TKind::Float;
                value.Float = token.Float;
                break;
            case TokenKind::String:
                value.Kind = TFormValue::TKind::String;
                value.Text = token.Text;
                break;
            case TokenKind::Ident:
                value.Kind = TFormValue::TKind::Ident;
                value.Text = token.Text;
                break;
            case TokenKind::Symbol:
                // The bracketed kinds return at once, as their readers have already moved past the
                // closing bracket; the Next at the end is for values of a single token. Any other
                // symbol ends up in the error below.
                if (IsSymbol(token, '[')) return ReadSet();
                if (IsSymbol(token, '(')) return ReadList(path);
                if (IsSymbol(token, '{')) {
                    value.Kind = TFormValue::TKind::Binary;
                    value.Text = lexer_.ReadBinaryBody();
                    return value;
                }
                if (IsSymbol(token, '<')) return ReadCollection(path);
                [[fallthrough]];
            case TokenKind::End:
                lexer_.Fail("Unsupported value of " + path);
        }
        lexer_.Next();
        return value;
    }

    // [fsBold, fsItalic]
    TFormValue ReadSet() {
        TFormValue value;
        value.Kind = TFormValue::TKind::Set;
        lexer_.Next();
        // Elements are only collected as names; their bits are worked out later, when the
        // property's type is known. The loop allows an empty set and a comma before the closing
        // bracket.
        while (!IsSymbol(lexer_.Current(), ']')) {
            if (lexer_.Current().Kind != TokenKind::Ident) lexer_.Fail("Identifier expected");
            value.SetElements.push_back(lexer_.Current().Text);
            lexer_.Next();
            if (IsSymbol(lexer_.Current(), ',')) {
                lexer_.Next();
            } else if (!IsSymbol(lexer_.Current(), ']')) {
                lexer_.Fail("']' expected");
            }
        }
        lexer_.Next();
        return value;
    }

    // ('first' 'second' 3)
    TFormValue ReadList(const std::string& path) {
        TFormValue value;
        value.Kind = TFormValue::TKind::List;
        lexer_.Next();
        while (!IsSymbol(lexer_.Current(), ')')) value.ListItems.push_back(ReadValue(path));
        lexer_.Next();
        return value;
    }

    // <item Caption = 'x' end item end>
    TFormValue ReadCollection(const std::string& path) {
        TFormValue value;
        value.Kind = TFormValue::TKind::Collection;
        lexer_.Next();
        while (!IsSymbol(lexer_.Current(), '>')) {
            if (lexer_.Current().Kind != TokenKind::Ident ||
                !platform::SameText(lexer_.Current().Text, "item")) {
                lexer_.Fail("'item' expected in " + path);
            }
            lexer_.Next();
            // The reference stays good while the item is filled, because collections nested in it
            // grow vectors of their own and value.CollectionItems gets no new element before the
            // item's end.
            TFormValue::TProperties& item = value.CollectionItems.emplace_back();
            while (!IsEndWord(lexer_.Current())) {
                if (lexer_.Current().Kind != TokenKind::Ident) lexer_.Fail("'end' expected");
                std::string name = lexer_.Current().Text;
                lexer_.Next();
                if (!IsSymbol(lexer_.Current(), '=')) lexer_.Fail("'=' expected");
                lexer_.Next();
                TFormValue itemValue = ReadValue(path + "." + name);
                item.emplace_back(std::move(name), std::move(itemValue));
            }
            lexer_.Next();
        }
        lexer_.Next();
        return value;
    }

    // path is relative to owner; component names the errors.
    void AssignPath(platform::TComponent& component, platform::TObject& owner,
                    const std::string& path, const TFormValue& value) {
        platform::TObject* target = &owner;
        std::string name = path;
        // Splits at the last dot: Font.Name gives the sub-object path Font and the property Name,
        // while a name without a dot belongs to owner itself.
        std::size_t dot = path.rfind('.');
        if (dot != std::string::npos) {
            target = SubObject(component, owner, path.substr(0, dot));
            name = path.substr(dot + 1);
        }
        const TPropInfo* property = target->ClassInfo().FindProperty(name);
        if (property != nullptr) {
            Assign(component, *target, *property, value, path);
            return;
        }
        if (const TDefinedProperty* defined = FindDefinedProperty(target->ClassInfo(), name)) {
            Guarded(component, path, [&] { defined->Read(*target, value); });
            return;
        }
        lexer_.Fail("Error reading " + component.Name() + "." + path + ": Property " + name +
                    " does not exist");
    }

    platform::TObject* SubObject(platform::TComponent& component, platform::TObject& owner,
                                 const std::string& path) {
        platform::TObject* object = &owner;
        std::size_t start = 0;
        // Takes one part per round, so A.B goes from owner to its A and from there to B. Each step
        // must be a published class property that currently holds an object; a null one is
        // reported like a missing one.
        while (start <= path.size()) {
            std::size_t dot = path.find('.', start);
            std::string part = path.substr(start, dot == std::string::npos ? dot : dot - start);
            const TPropInfo* property = object->ClassInfo().FindProperty(part);
            if (property == nullptr || property->Kind != TTypeKind::tkClass ||
                (object = property->GetObject(*object)) == nullptr) {
                lexer_.Fail("Error reading " + component.Name() + "." + path + ": Property " +
                            part + " does not exist");
            }
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        return object;
    }

    void Assign(platform::TComponent& component, platform::TObject& target,
                const TPropInfo& property, const TFormValue& value, const std::string& path) {
        using TKind = TFormValue::TKind;
        // Event properties are not set here: just the handler's name is recorded, together with
        // the root. With HandlerNames off the value is still checked to be an identifier and then
        // dropped.
        if (property.Kind == TTypeKind::tkMethod) {
            if (value.Kind != TKind::Ident) lexer_.Fail("Handler name expected for " + path);
            if (options_.HandlerNames) RecordHandlerName(target, property.Name, value.Text, &root_);
            return;
        }
        if (property.Kind == TTypeKind::tkClass) {
            if (value.Kind == TKind::Collection) {
                ReadCollectionInto(component, target, property, value, path);
                return;
            }
            if (value.Kind != TKind::Ident) lexer_.Fail("Component name expected for " + path);
            if (&target == &component) references_.push_back({&component, &property, value.Text});
            return;
        }
        if (!property.SetValue) lexer_.Fail("Property " + path + " is read-only");
        Guarded(component, path, [&] { property.SetValue(target, ScalarOf(property, value)); });
    }

    void ReadCollectionInto(platform::TComponent& component, platform::TObject& owner,
                            const TPropInfo& property, const TFormValue& value,
                            const std::string& path) {
        auto* collection = dynamic_cast<platform::TCollection*>(property.GetObject(owner));
        if (collection == nullptr) lexer_.Fail("Property " + path + " is not a collection");
        // Existing items go first, so reading a form replaces the collection instead of adding to
        // it.
        collection->Clear();
        for (const TFormValue::TProperties& itemValues : value.CollectionItems) {
            platform::TCollectionItem& item = collection->Add();
            for (const auto& [name, itemValue] : itemValues) {
                AssignPath(component, item, name, itemValue);
            }
        }
    }

    template <typename Action>
    void Guarded(platform::TComponent& component, const std::string& path, Action action) {
        // Setters and the Read functions of defined properties may raise anything derived from
        // std::exception; it goes on as a form error with line, component and path, keeping the
        // first message at its end.
        try {
            action();
        } catch (const std::exception& error) {
            lexer_.Fail("Error reading " + component.Name() + "." + path + ": " + error.what());
        }
    }

    // The Variant a value property takes. Identifiers other than True and False name constants
    // (clBtnFace, fsBold) wherever a string is not wanted.
    static Variant ScalarOf(const TPropInfo& property, const TFormValue& value) {
        using TKind = TFormValue::TKind;
        switch (value.Kind) {
            case TKind::Integer:
                // Integers beyond 32 bits go over as doubles: 4294967295 becomes 4294967295.0, and
                // whole numbers stay exact up to 2^53.
                if (value.Integer >= INT32_MIN && value.Integer <= INT32_MAX) {
                    return Variant(static_cast<std::int32_t>(value.Integer));
                }
                return Variant(static_cast<double>(value.Integer));
            case TKind::Float:
                return Variant(value.Float);
            case TKind::String:
            case TKind::Binary:
                return Variant(value.Text);
            case TKind::Ident:
                if (platform::SameText(value.Text, "True")) return Variant(true);
                if (platform::SameText(value.Text, "False")) return Variant(false);
                // For a string property clBtnFace stays the text itself. Elsewhere an identifier
                // that is no registered constant also passes on as text, and what it means is left
                // to the setter.
                if (!IsStringKind(property.Kind) && IsConstRegistered(value.Text)) {
                    Variant constant;
                    GetRegisteredConst(value.Text, constant);
                    return constant;
                }
                return Variant(value.Text);
            case TKind::Set:
                // With fsBold and fsItalic at the ordinals 0 and 1, [fsBold, fsItalic] gives 1 | 2
                // = 3. An element at 31 sets the sign bit, so the Variant may hold a negative
                // number made of the same 32 bits.
                if (property.Kind != TTypeKind::tkSet) break;
                return Variant(
                    static_cast<std::int32_t>(FormSetBits(property.TypeName, value.SetElements)));
            case TKind::List:
            case TKind::Collection:
                break;
        }
        throw EScriptError("Invalid property value");
    }

    static bool IsStringKind(TTypeKind kind) {
        return kind == TTypeKind::tkString || kind == TTypeKind::tkLString ||
               kind == TTypeKind::tkWString || kind == TTypeKind::tkChar ||
               kind == TTypeKind::tkWChar;
    }

    void ResolveReferences() {
        // The root is tried first, then the components it owns, then FindGlobal if there is one. A
        // name that none of them knows leaves the property unchanged and raises nothing.
        for (const PendingReference& reference : references_) {
            platform::TComponent* target = nullptr;
            if (platform::SameText(reference.Target, root_.Name())) {
                target = &root_;
            } else if ((target = root_.FindComponent(reference.Target)) == nullptr &&
                       options_.FindGlobal) {
                target = options_.FindGlobal(reference.Target);
            }
            if (target != nullptr && reference.Property->SetObject) {
                reference.Property->SetObject(*reference.Component, target);
            }
        }
    }

    FormLexer lexer_;
    platform::TComponent& root_;
    const TFormReadOptions& options_;
    std::vector<PendingReference> references_;
};

// The root's own properties, to tell a form from a data module.
bool RootHasWindowProperty(FormLexer& lexer) {
    while (lexer.Current().Kind == TokenKind::Ident && !IsObjectWord(lexer.Current()) &&
           !IsEndWord(lexer.Current())) {
        std::string name = lexer.Current().Text;
        for (const char* windowProperty :
             {"Caption", "ClientWidth", "ClientHeight", "BorderStyle"}) {
            if (platform::SameText(name, windowProperty)) return true;
        }
        lexer.Next();
        if (!IsSymbol(lexer.Current(), '=')) return false;
        lexer.Next();
        lexer.Next();
    }
    return false;
}

}  // namespace

void RegisterFormComponentClass(const platform::TClassInfo& cls, TComponentFactory factory) {
    platform::MutexLock lock(FactoryLock());
    // Registering a class name again replaces its earlier factory.
    Factories()[cls.Name()] = std::move(factory);
}

TFormHeader ReadFormHeader(std::string_view bytes) {
    std::string text = TextForm(bytes);
    FormLexer lexer(text);
    if (!IsObjectWord(lexer.Current())) throw EScriptError("Invalid form file");
    TFormHeader header = ReadObjectLine(lexer);
    header.IsDataModule = !RootHasWindowProperty(lexer);
    return header;
}

void ReadFormInto(std::string_view bytes, platform::TComponent& root,
                  const TFormReadOptions& options) {
    // Converted before BeginLoading, so a failure here needs no EndLoading.
    std::string text = TextForm(bytes);
    root.BeginLoading();
    try {
        // The lexer reads its first token during construction, which is why that stands inside the
        // try too. After an error the components and values read so far stay in root.
        FormReader(text, root, options).Read();
    } catch (...) {
        root.EndLoading();
        throw;
    }
    root.EndLoading();
}

}  // namespace koralind::script
