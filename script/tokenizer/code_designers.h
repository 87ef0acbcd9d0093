#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "script/tokenizer/strings_parser.h"

namespace koralind::script::tokenizer {

// What an editor knows of a script in its language. Here only one question is asked of it:
// which script units the script uses, so that the scripter can load them first.
class TCodeDesigner : public platform::TComponent {
public:
    using TComponent::TComponent;
    // Appends the names of the used units to units. interfacePart: the units of a unit's
    // interface part (or of a program's one "uses" clause); else those of its implementation
    // part. Line-based languages have no parts and ignore it.
    virtual void GetUsedUnits(std::vector<std::string>& units, bool interfacePart) = 0;
};

// A designer over the script's lines (not owned), read with a tokenizer of its language.
class TStringsCodeDesigner : public TCodeDesigner {
public:
    TStringsCodeDesigner(platform::TComponent* owner, std::unique_ptr<TStringsParser> parser);
    ~TStringsCodeDesigner() override;

    const std::vector<std::string>* Lines() const { return lines_; }
    void SetLines(const std::vector<std::string>* lines) { lines_ = lines; }
    TStringsParser& Parser() { return *parser_; }

    // The language's comment marker and "USEUNIT ": a line that begins with it, in column 1,
    // names a unit. Empty for languages that name units otherwise.
    virtual std::string GetUseUnitMarker() const { return {}; }
    // A line «'USEUNIT Lib1 ' note» names Lib1; «'USEUNIT C:\Lib\Tools.vbs» names the path.
    void GetUsedUnits(std::vector<std::string>& units, bool interfacePart) override;

protected:
    const std::vector<std::string>* lines_ = nullptr;
    std::unique_ptr<TStringsParser> parser_;
};

// Base of the line-based script languages.
class TScriptCodeDesigner : public TStringsCodeDesigner {
public:
    using TStringsCodeDesigner::TStringsCodeDesigner;
};

class TVbsCodeDesigner : public TScriptCodeDesigner {
public:
    explicit TVbsCodeDesigner(platform::TComponent* owner = nullptr);
    std::string GetUseUnitMarker() const override { return "'USEUNIT "; }
};

class TJsCodeDesigner : public TScriptCodeDesigner {
public:
    explicit TJsCodeDesigner(platform::TComponent* owner = nullptr);
    std::string GetUseUnitMarker() const override { return "//USEUNIT "; }

protected:
    TJsCodeDesigner(platform::TComponent* owner, std::unique_ptr<TStringsParser> parser);
};

class TPythonCodeDesigner : public TScriptCodeDesigner {
public:
    explicit TPythonCodeDesigner(platform::TComponent* owner = nullptr);
    std::string GetUseUnitMarker() const override { return "#USEUNIT "; }
};

class TPerlCodeDesigner : public TJsCodeDesigner {
public:
    explicit TPerlCodeDesigner(platform::TComponent* owner = nullptr);
    std::string GetUseUnitMarker() const override { return "#USEUNIT "; }
};

// Pascal-syntax units and programs: the units named in their "uses" clauses.
class TUnitCodeDesigner : public TStringsCodeDesigner {
public:
    explicit TUnitCodeDesigner(platform::TComponent* owner = nullptr);
    // «unit U; interface uses A, B; implementation uses C; end.» gives A, B for the interface
    // part and C for the implementation part; a program's one clause counts as interface.
    void GetUsedUnits(std::vector<std::string>& units, bool interfacePart) override;

private:
    struct TextPosition {
        std::int32_t column = 0;  // 1-based; (0, 0) is "not found"
        std::int32_t line = 0;

        bool Found() const { return column != 0 || line != 0; }
        auto operator<=>(const TextPosition& other) const {
            if (line != other.line) return line <=> other.line;
            return column <=> other.column;
        }
    };

    TextPosition FindResWordFromStart(int id);
    TextPosition ReadToResWord(int id);
};

class TDelphiCodeDesigner : public TUnitCodeDesigner {
public:
    using TUnitCodeDesigner::TUnitCodeDesigner;
};

}  // namespace koralind::script::tokenizer
