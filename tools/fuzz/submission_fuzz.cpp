// libFuzzer harness of record submission documents as the program takes them in: a sample data
// file imported into the open collection (read from the file, list field names in "FldName"),
// and a record downloaded from the online search (list field names in "fldName"), previewed and
// then kept or declined. Both store into a collection of the program's database with text, memo,
// picture, Boolean, integer, money and date columns.
//
// ESubmissionDocument is the expected answer to a text that is no document, and a database or
// conversion error to a value a column refuses; a crash, a sanitizer report or any other
// exception is a fault, and so is a row stored for another collection, an import that answers
// another number of records than it stored, or a download that leaves temporary rows behind or
// keeps rows that were declined.
//
// Input: byte 0 picks the way in (bit 0: download instead of sample file; bit 1: the download's
// preview is accepted); the rest is the document.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "collection/install/item_table_sql.h"
#include "online/publish/publish_target.h"
#include "online/sample/sample_data.h"
#include "online/search/record_download.h"
#include "online/submission/submission_reader.h"
#include "platform/convert_error.h"
#include "platform/db/database_error.h"
#include "tests/engine/io/file_test_support.h"
#include "tools/fuzz/support/program_database.h"

namespace {

using namespace koralind;

constexpr std::int32_t kCollectionId = 5;

fuzz::ProgramDatabase& Program() {
    static fuzz::ProgramDatabase* program = [] {
        auto* made = new fuzz::ProgramDatabase;
        made->Exec(collection::CreateItemTableSql(
            "StampItems",
            "title CHARACTER(120),Country CHARACTER(60),Used BOOLEAN,Notes BLOB(0,1),"
            "Picture BLOB(0,2),Year INTEGER,Price Money,Issued timestamp"));
        return made;
    }();
    return *program;
}

online::TPublishTarget Target() {
    return {&Program().Database(), "StampItems", kCollectionId, "stamps"};
}

std::int32_t Rows() {
    return Program().Count("select count(*) from StampItems");
}

void ImportSampleFile(std::string_view document) {
    const std::string path = Program().Folder() + "/stamps.sam";
    engine::test::WriteWholeFile(path, std::string(document));
    const std::int32_t before = Rows();
    std::size_t imported = 0;
    bool completed = false;
    try {
        imported = online::ImportSampleData(Target(), path);
        completed = true;
    } catch (const online::ESubmissionDocument&) {
    } catch (const platform::db::EDatabaseError&) {
    } catch (const platform::EConvertError&) {
    }
    // A failed import keeps the records stored before the failure.
    if (completed && static_cast<std::size_t>(Rows() - before) != imported) std::abort();
    ::unlink(path.c_str());
}

void DownloadRecord(std::string_view document, bool accepted) {
    const std::int32_t before = Rows();
    bool added = false;
    try {
        added = online::DownloadRecord(Target(), document, [accepted](std::int32_t) {
            return accepted;
        });
    } catch (const online::ESubmissionDocument&) {
    } catch (const platform::db::EDatabaseError&) {
    } catch (const platform::EConvertError&) {
    }
    fuzz::ProgramDatabase& program = Program();
    if (program.Count("select count(*) from StampItems where Temprecord=true") != 0 ||
        program.Count("select count(*) from listdata where temprecord=true") != 0)
        std::abort();
    if (!added && Rows() != before) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Program();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view document(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        DownloadRecord(document, (data[0] & 2) != 0);
    } else {
        ImportSampleFile(document);
    }
    fuzz::ProgramDatabase& program = Program();
    const std::string otherCollection = " where CID<>" + std::to_string(kCollectionId);
    if (program.Count("select count(*) from StampItems" + otherCollection) != 0 ||
        program.Count("select count(*) from listdata" + otherCollection) != 0)
        std::abort();
    program.Exec("delete from StampItems");
    program.Exec("delete from listdata");
    return 0;
}
