/*
 * Splices include files into the token stream. A name is resolved to a file, its text is loaded
 * into a buffer, and a soft save of the outer position is pushed before the text pointers move
 * into that buffer. When the buffer runs out, NextToken goes back to the saved position and reads
 * on there. The include stack and the saved states have to change in step, so saves log the
 * buffers opened or left, and popping a save undoes its log.
 */
#include "script/tokenizer/include_parser.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/class_info_builder.h"
#include "platform/directory_search.h"
#include "platform/file_stream.h"

namespace koralind::script::tokenizer {
namespace {

// Include files are read with writing denied to others, so a file cannot change while it is
// read.
constexpr std::uint16_t kIncludeOpenMode = platform::fmOpenRead | platform::fmShareDenyWrite;

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

std::string ExtractFilePath(const std::string& name) {
    // base() points just past the separator found, so "src/main.pas" gives "src/"; without a
    // separator the result is empty.
    const auto at = std::find_if(name.rbegin(), name.rend(), IsSeparator);
    return std::string(name.begin(), at.base());
}

std::string ExtractFileExt(const std::string& name) {
    for (std::size_t i = name.size(); i > 0; --i) {
        const char c = name[i - 1];
        // A dot in a folder name starts no extension: "v1.2/unit" gives an empty string.
        if (IsSeparator(c)) break;
        if (c == '.') return name.substr(i - 1);
    }
    return {};
}

std::string ChangeFileExt(const std::string& name, const std::string& extension) {
    const std::string current = ExtractFileExt(name);
    return name.substr(0, name.size() - current.size()) + extension;
}

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    }
    return text;
}

// The existing regular file that path names without regard to the case of its last part.
std::string ExistingFile(const std::string& path) {
    if (path.empty()) return {};
    const std::string found = platform::FindExistingFileName(path);
    std::error_code error;
    return std::filesystem::is_regular_file(found, error) ? found : std::string();
}

// Resolves links and dot segments so that two spellings of one file compare equal; on failure the
// path as given is the key.
std::string FileKey(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

}  // namespace

// --- TQXIncludeTokenData -----------------------------------------------------------------------

const platform::TClassInfo& TQXIncludeTokenData::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TQXIncludeTokenData>("TQXIncludeTokenData",
                                                         &TTokenData::StaticClassInfo())
            .Build();
    return info;
}

void TQXIncludeTokenData::AddOperation(int operation, std::unique_ptr<TIncludeBuffer> buffer) {
    operations_.push_back(TQXOperationStorage{operation, std::move(buffer)});
}

void TQXIncludeTokenData::ProcessSinglePop() {
    auto& stack = parser_.includeStack_;
    // Undone newest first. If one look-ahead left include B and then its parent A, the log is B,
    // A; going backwards pushes A and then B, which restores the nesting.
    for (auto it = operations_.rbegin(); it != operations_.rend(); ++it) {
        if (it->Operation == soRelease) {
            stack.push_back(std::move(it->Buffer));
        } else if (!stack.empty()) {
            stack.pop_back();
        }
    }
    operations_.clear();
    // Depth 0 matches no include, the first having depth 1, so a reused item does not pass for an
    // include's save.
    IncludeDepth = 0;
}

// --- TQXIncludeParser --------------------------------------------------------------------------

TQXIncludeParser::TQXIncludeParser(platform::TComponent* owner) : TModuleParser(owner) {}

TQXIncludeParser::~TQXIncludeParser() = default;

const platform::TClassInfo& TQXIncludeParser::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TQXIncludeParser>("TQXIncludeParser",
                                                      &TModuleParser::StaticClassInfo())
            .String("ParsedFileName", &TQXIncludeParser::ParsedFileName,
                    &TQXIncludeParser::SetParsedFileName)
            .Event("OnFileConfirm", "TQXFileConfirm", &TQXIncludeParser::OnFileConfirm)
            .Build();
    return info;
}

std::unique_ptr<TTokenData> TQXIncludeParser::CreateTokenData() const {
    return std::make_unique<TQXIncludeTokenData>(const_cast<TQXIncludeParser&>(*this));
}

TQXIncludeTokenData& TQXIncludeParser::NewestIncludeData() {
    // Needs at least one save, and the cast relies on CreateTokenData having made it.
    return static_cast<TQXIncludeTokenData&>(SavedState(SavedStates().size() - 1));
}

void TQXIncludeParser::LoadUnitPaths(std::string_view paths) {
    std::size_t start = 0;
    while (start <= paths.size()) {
        std::size_t end = paths.find(';', start);
        if (end == std::string_view::npos) end = paths.size();
        std::string path(paths.substr(start, end - start));
        // Empty parts are skipped and a missing separator is added, so a file name can be appended
        // directly: "lib;;rtl/" gives "lib/" and "rtl/".
        if (!path.empty()) {
            if (!IsSeparator(path.back())) path += '/';
            unitPaths_.push_back(std::move(path));
        }
        start = end + 1;
    }
}

std::string TQXIncludeParser::FindFile(const std::string& f, bool isInclude) const {
    const std::string candidate = f.find('*') != std::string::npos
                                      ? ChangeFileExt(GetParsedFileName(), ExtractFileExt(f))
                                      : f;
    std::string found = ExistingFile(candidate);
    if (!found.empty() || !ExtractFileExt(f).empty()) return found;
    return ExistingFile(f + (isInclude ? ".pas" : ".res"));
}

void TQXIncludeParser::ParseIncludeFile(const std::string& name, bool isInclude) {
    std::string current = name;
    for (;;) {
        // An absolute name (as a file confirmation may give) stands for itself.
        const bool absolute = !current.empty() && current.front() == '/';
        // Relative names start from the parsed file's folder, even when the directive stands in an
        // include from another folder.
        std::string found = FindFile(
            absolute ? current : ExtractFilePath(GetParsedFileName()) + current, isInclude);
        // The unit folders serve bare names only, and the first folder that has the file wins.
        if (found.empty() && std::none_of(current.begin(), current.end(), IsSeparator)) {
            for (const std::string& folder : unitPaths_) {
                found = FindFile(folder + current, isInclude);
                if (!found.empty()) break;
            }
        }
        if (!found.empty()) {
            AddIncludeFile(found, isInclude);
            return;
        }
        if (!isInclude) return;
        bool cancel = false;
        // The handler may put another name in current, which the next round looks up from the
        // start; the loop ends with a file, a cancel or an exception.
        DoFileConfirm(current, cancel);
        if (cancel) return;
    }
}

void TQXIncludeParser::DoFileConfirm(std::string& fileName, bool& cancel) {
    if (!OnFileConfirm) {
        const std::string args[] = {fileName};
        ErrorFmt("File %S not found", args);
    }
    cancel = false;
    OnFileConfirm(fileName, cancel);
}

void TQXIncludeParser::AddIncludeFile(const std::string& fileName, bool isInclude) {
    if (!platform::SameFileName(fileName, GetParsedFileName())) {
        TIncludedFile entry{UpperAscii(fileName), isInclude};
        // Keeps the list sorted and free of duplicates: "a.inc" and "A.INC" share one entry, which
        // keeps the flag it was first added with.
        const auto at = std::lower_bound(
            inclFiles_.begin(), inclFiles_.end(), entry,
            [](const TIncludedFile& a, const TIncludedFile& b) { return a.Name < b.Name; });
        if (at == inclFiles_.end() || at->Name != entry.Name) inclFiles_.insert(at, entry);
    }
    if (!isInclude) return;
    // Reading a file that is already open would go round for ever.
    const std::string key = FileKey(fileName);
    const bool open = std::any_of(includeStack_.begin(), includeStack_.end(),
                                  [&](const auto& buffer) { return buffer->FileKey == key; });
    if (open || (!GetParsedFileName().empty() && FileKey(GetParsedFileName()) == key)) {
        const std::string args[] = {fileName};
        ErrorFmt("File %s includes itself", args);
    }
    // The text is read in full before OpenInclude runs, so an exception while reading leaves the
    // saves and the include stack as they were.
    platform::TFileStream stream(fileName, kIncludeOpenMode);
    auto buffer = std::make_unique<TIncludeBuffer>();
    buffer->Text.resize(stream.Size());
    stream.ReadBuffer(buffer->Text.data(), buffer->Text.size());
    buffer->FileKey = key;
    OpenInclude(std::move(buffer));
}

void TQXIncludeParser::AddIncludeStream(platform::TStream& stream) {
    auto buffer = std::make_unique<TIncludeBuffer>();
    // The buffer is sized for the whole stream, so reading has to start at its beginning, wherever
    // the caller left it.
    stream.Seek(0, platform::TSeekOrigin::soBeginning);
    buffer->Text.resize(stream.Size());
    stream.ReadBuffer(buffer->Text.data(), buffer->Text.size());
    OpenInclude(std::move(buffer));
}

void TQXIncludeParser::OpenInclude(std::unique_ptr<TIncludeBuffer> buffer) {
    // Must come first: it saves the position in the outer text, which the pointer assignments
    // below overwrite.
    SoftPushState();
    UpdateLinePos(0);
    linePtr_ = tokenPtr_ = sourcePtr_ = buffer->Text.c_str();
    token_ = tokNone;
    // Moving the unique_ptr leaves the buffer object in place, so the pointers into its text stay
    // valid.
    includeStack_.push_back(std::move(buffer));
    TQXIncludeTokenData& save = NewestIncludeData();
    save.IncludeDepth = includeStack_.size();
    save.AddOperation(soAdd, nullptr);
}

int TQXIncludeParser::NextToken() {
    for (;;) {
        const int result = TModuleParser::NextToken();
        // The end of an include is not the end of the input. The loop also passes several ends in
        // a row, as when a nested include was the last thing in its parent.
        if (result != tokEOF || includeStack_.empty()) return result;
        LeaveInclude();
    }
}

// Back to the position after the directive of the include that ended. With a look-ahead
// pending, that position's soft save stays, and the look-ahead's save keeps the include to
// reopen it when it is popped. The soft save is the one of this include's depth: with includes
// left one after the other inside one look-ahead, the newest soft save may belong to an include
// already left.
void TQXIncludeParser::LeaveInclude() {
    const auto& states = SavedStates();
    if (states.empty()) Error("Token list is empty");
    if (states.back()->Soft) {
        // Popping restores the outer position, and undoing the soAdd logged by OpenInclude then
        // removes the buffer.
        PopSingleState();
        return;
    }
    // Say A at depth 1 includes B at depth 2 and a look-ahead starts in B. Leaving B takes the
    // save of depth 2; leaving A passes over that one and takes depth 1.
    const std::size_t depth = includeStack_.size();
    for (auto it = states.rbegin(); it != states.rend(); ++it) {
        const auto* save = dynamic_cast<const TQXIncludeTokenData*>(it->get());
        if (save == nullptr || !save->Soft || save->IncludeDepth != depth) continue;
        TokenDataToState(*save);
        std::unique_ptr<TIncludeBuffer> left = std::move(includeStack_.back());
        includeStack_.pop_back();
        // The buffer is handed over instead of freed because the position in the look-ahead's save
        // may still point into its text.
        NewestIncludeData().AddOperation(soRelease, std::move(left));
        return;
    }
    Error("Token list is empty");
}

}  // namespace koralind::script::tokenizer
