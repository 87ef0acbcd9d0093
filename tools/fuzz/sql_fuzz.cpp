// libFuzzer harness of the SQL parser: random text is parsed, statement by statement, into
// statement objects (no table is opened, nothing is planned or run). SQL errors (engine errors)
// and literal conversion errors are the expected answers to bad text; a crash, a sanitizer
// report, another exception, a node not returned to the pool, an offset that does not move on
// after a statement or moves after an error, is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/base/engine_error.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "platform/convert_error.h"
#include "sql/engine/query_statement.h"

namespace {

using namespace koralind;

// Statements of one text, at most; a text of many empty statements would only repeat work.
constexpr int kMaxStatements = 16;

engine::TDataDirectory& Database() {
    static engine::TDataSession session;
    static engine::TDataDirectory* directory = session.OpenDirectory("MEMORY", "");
    return *directory;
}

// Parses one statement from offset; false when the text ends or the statement fails.
bool ParseNext(std::string_view text, std::size_t& offset) {
    sql::TQueryStatement statement(Database());
    const std::size_t before = offset;
    try {
        statement.Parse(text, offset);
    } catch (const engine::EOSTRELEngineError&) {
        if (offset != before || statement.ErrorPosition() < static_cast<std::int64_t>(before))
            std::abort();
        return false;
    } catch (const platform::EConvertError&) {
        if (offset != before) std::abort();
        return false;
    }
    if (offset <= before || offset > text.size()) std::abort();
    if (statement.Parameters().size() > text.size()) std::abort();
    return offset < text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t offset = 0;
    for (int i = 0; i < kMaxStatements && ParseNext(text, offset); ++i) {
    }
    return 0;
}
