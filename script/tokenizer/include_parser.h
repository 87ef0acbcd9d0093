#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stream.h"
#include "script/tokenizer/module_parser.h"

namespace koralind::script::tokenizer {

class TQXIncludeParser;

// The text of one open include file, closed by a 0 (the std::string's own).
struct TIncludeBuffer {
    std::string Text;
    // The file's resolved path, to refuse an include of a file that is already open; empty for
    // a text given as a stream.
    std::string FileKey;
};

// What a saved position recorded of the include stack while it was the newest save: soAdd, an
// include was opened (undone by closing it again); soRelease, an include was left while a
// look-ahead was pending (undone by putting Buffer back on the stack).
struct TQXOperationStorage {
    int Operation = soAdd;
    std::unique_ptr<TIncludeBuffer> Buffer;
};

// A saved position of an include reader: popping it undoes its operations, newest first, so
// that a look-ahead across the start or the end of an include file goes back cleanly.
class TQXIncludeTokenData : public TTokenData {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    explicit TQXIncludeTokenData(TQXIncludeParser& parser) : parser_(parser) {}

    void AddOperation(int operation, std::unique_ptr<TIncludeBuffer> buffer);
    const std::vector<TQXOperationStorage>& Operations() const { return operations_; }
    void ProcessSinglePop() override;

    // For the save made when an include opened: the include stack's depth with it open.
    std::size_t IncludeDepth = 0;

private:
    TQXIncludeParser& parser_;
    std::vector<TQXOperationStorage> operations_;
};

// A file named by an include or resource directive, upper-cased.
struct TIncludedFile {
    std::string Name;
    bool IsInclude = false;
};

// The DelphiScript compiler's reader: a module reader that splices include files into the token
// stream. {$I name} opens the file (found without regard to case, tried with ".pas" when the name
// has no extension) and its tokens follow; at its end the reader comes back after the directive.
// Line numbers inside an include count from 0 in that file. {$R name} only lists the file.
//
// Opening an include makes a soft save of the position after the directive; leaving the include
// pops it. A look-ahead (a hard save) that runs past an include's end goes back to the soft save
// without dropping it, and notes on the hard save that the include was left, so that popping the
// look-ahead reopens the include where it was.
class TQXIncludeParser : public TModuleParser {
public:
    // Asked when an include file is not found: may change the name (tried again) or cancel
    // (the directive is then passed over).
    using TQXFileConfirm = std::function<void(std::string& fileName, bool& cancel)>;

    explicit TQXIncludeParser(platform::TComponent* owner = nullptr);
    ~TQXIncludeParser() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The file the main text came from; includes are looked for in its folder first.
    const std::string& ParsedFileName() const { return parsedFileName_; }
    void SetParsedFileName(std::string name) { parsedFileName_ = std::move(name); }
    virtual std::string GetParsedFileName() const { return parsedFileName_; }
    // Folders searched for includes named without a folder, each ending in "/".
    std::vector<std::string>& UnitPaths() { return unitPaths_; }
    // Appends each ";"-separated folder of paths to UnitPaths.
    void LoadUnitPaths(std::string_view paths);
    // Every file included or named as a resource, sorted by name, each once.
    const std::vector<TIncludedFile>& InclFiles() const { return inclFiles_; }
    std::size_t IncludeDepth() const { return includeStack_.size(); }

    TQXFileConfirm OnFileConfirm;

    void ParseIncludeFile(const std::string& name, bool isInclude) override;
    // Lists fileName in InclFiles and, for an include, reads it and goes on inside it. An
    // include of a file that is already open, directly or through others, is refused.
    void AddIncludeFile(const std::string& fileName, bool isInclude);
    // Goes on inside the text of stream, up to its end.
    void AddIncludeStream(platform::TStream& stream);
    // Without OnFileConfirm: raises "File %S not found".
    virtual void DoFileConfirm(std::string& fileName, bool& cancel);

    // Leaves finished include files.
    int NextToken() override;

protected:
    std::unique_ptr<TTokenData> CreateTokenData() const override;

private:
    friend class TQXIncludeTokenData;

    // The existing file f names (with the default extension when it has none), or empty.
    std::string FindFile(const std::string& f, bool isInclude) const;
    void OpenInclude(std::unique_ptr<TIncludeBuffer> buffer);
    void LeaveInclude();
    TQXIncludeTokenData& NewestIncludeData();

    std::string parsedFileName_;
    std::vector<std::string> unitPaths_;
    std::vector<TIncludedFile> inclFiles_;
    std::vector<std::unique_ptr<TIncludeBuffer>> includeStack_;
};

}  // namespace koralind::script::tokenizer
