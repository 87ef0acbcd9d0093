#include "script/scripter/script_files.h"

#include <sys/stat.h>

#include "platform/file_stream.h"
#include "script/script_error.h"

namespace koralind::script {
namespace {

void CheckFiler(const std::string& filerID) {
    if (!filerID.empty()) throw EScriptError("Unknown file system: " + filerID);
}

std::size_t NameStart(std::string_view fileName) {
    std::size_t slash = fileName.find_last_of("/\\");
    return slash == std::string_view::npos ? 0 : slash + 1;
}

std::size_t ExtensionStart(std::string_view fileName) {
    std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot < NameStart(fileName)) return fileName.size();
    return dot;
}

}  // namespace

bool ScriptFileExists(const std::string& filerID, const std::string& fileName) {
    CheckFiler(filerID);
    struct stat info {};
    return !fileName.empty() && ::stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ReadScriptFile(const std::string& filerID, const std::string& fileName) {
    CheckFiler(filerID);
    platform::TFileStream file(fileName, platform::fmOpenRead | platform::fmShareDenyWrite);
    std::string text(file.Size(), '\0');
    if (!text.empty()) file.ReadBuffer(text.data(), text.size());
    return text;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string LinesText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::string ExtractFileFolder(std::string_view fileName) {
    std::size_t start = NameStart(fileName);
    return std::string(fileName.substr(0, start == 0 ? 0 : start - 1));
}

std::string ExtractFileNameOnly(std::string_view fileName) {
    std::size_t start = NameStart(fileName);
    return std::string(fileName.substr(start, ExtensionStart(fileName) - start));
}

std::string ExtensionWithoutDots(std::string_view fileName) {
    std::string extension(fileName.substr(ExtensionStart(fileName)));
    std::erase(extension, '.');
    return extension;
}

std::string ChangeFileExtension(std::string_view fileName, std::string_view extension) {
    return std::string(fileName.substr(0, ExtensionStart(fileName))) + std::string(extension);
}

}  // namespace koralind::script
