// A journaled write-back large enough that its in-place writes wait in a spill file: the files
// end up exactly as the writes made them, and a failure of any one operation (of the files, the
// journal or the spill file) leaves them exactly as before, at once or once the journal it left
// is rolled back.

#include "engine/table/journaled_write_back.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/io/file_handler.h"
#include "engine/io/rollback_journal.h"
#include "tests/engine/io/faulty_file.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::engine {
namespace {

using test::ReadWholeFile;
using test::ScratchFolder;
using test::WriteWholeFile;

constexpr std::size_t kDataSize = 256 << 10;
constexpr std::size_t kChunk = 16 << 10;
constexpr std::int64_t kHeldInMemory = 48 << 10;

struct Contents {
    std::string data;
    std::string blobs;
    bool operator==(const Contents&) const = default;
};

Contents Before() {
    Contents contents{std::string(kDataSize, '\0'), std::string(4096, 'b')};
    for (std::size_t i = 0; i < kDataSize; ++i) contents.data[i] = static_cast<char>(i * 7 % 251);
    return contents;
}

// The write-back: every chunk of the data file but the first overwritten in place (far more than
// is held in memory), a write reaching across the data file's end, then the BLOB file cut short
// and written past its new end.
void WriteBack(TFileHandler& data, TFileHandler& blobs, Contents* model) {
    const std::string chunk(kChunk, 'w');
    for (std::size_t at = kChunk; at < kDataSize; at += kChunk) {
        data.WriteAt(static_cast<std::int64_t>(at), chunk.data(), kChunk);
        if (model != nullptr) model->data.replace(at, kChunk, chunk);
    }
    const std::string across(1000, 'x');
    data.WriteAt(kDataSize - 500, across.data(), 1000);
    blobs.TruncateAt(1000);
    const std::string tail(3000, 't');
    blobs.WriteAt(2000, tail.data(), 3000);
    if (model != nullptr) {
        model->data.resize(kDataSize - 500);
        model->data += across;
        model->blobs.resize(1000);
        model->blobs += std::string(1000, '\0') + tail;
    }
}

class JournaledWriteBackTest : public ::testing::Test {
protected:
    // Fresh files in a fresh folder, so that the process's file list makes them anew (through
    // whatever factory is set).
    void Prepare() {
        folder_ = std::make_unique<ScratchFolder>();
        const Contents before = Before();
        WriteWholeFile(DataPath(), before.data);
        WriteWholeFile(BlobPath(), before.blobs);
    }
    std::string DataPath() const { return *folder_ / (table_ + ".DAT"); }
    std::string BlobPath() const { return *folder_ / (table_ + ".BLB"); }
    Contents OnDisk() const { return {ReadWholeFile(DataPath()), ReadWholeFile(BlobPath())}; }
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_->Path())) {
            const std::string name = entry.path().filename().string();
            if (name.front() == '.') names.push_back(name);
        }
        return names;
    }

    // Runs the write-back; the engine error code it raised, 0 when none.
    int Run(Contents* model) {
        TFileHandler data;
        TFileHandler blobs;
        data.SetFileName(DataPath());
        blobs.SetFileName(BlobPath());
        try {
            data.Open();
            blobs.Open();
            const std::array<TFileHandler*, 2> handlers = {&data, &blobs};
            TJournaledWriteBackOptions options;
            options.Durable = true;
            options.KeepJournal = keepJournal_;
            options.HeldInMemoryLimit = kHeldInMemory;
            WriteBackThroughJournal(handlers, options, [&] { WriteBack(data, blobs, model); });
        } catch (const EOSTRELEngineError& error) {
            return error.ErrorCode();
        }
        return 0;
    }

    // Lays before down as a fresh data file and runs write on it through the journal, holding
    // up to heldInMemory bytes of writes (0: the default): the engine error's code, or 0.
    int WriteBackOnFreshFile(const std::string& before, bool keepJournal,
                             const std::function<void(TFileHandler&)>& write,
                             std::int64_t heldInMemory = 0) {
        folder_ = std::make_unique<ScratchFolder>();
        WriteWholeFile(DataPath(), before);
        TFileHandler data;
        data.SetFileName(DataPath());
        try {
            data.Open();
            const std::array<TFileHandler*, 1> handlers = {&data};
            TJournaledWriteBackOptions options;
            options.Durable = true;
            options.KeepJournal = keepJournal;
            if (heldInMemory > 0) options.HeldInMemoryLimit = heldInMemory;
            WriteBackThroughJournal(handlers, options, [&] { write(data); });
        } catch (const EOSTRELEngineError& error) {
            return error.ErrorCode();
        }
        return 0;
    }

    // Fails each of the operations run made when nothing failed, one at a time: the data file
    // ends as after where run still succeeds, and as before once what it left is rolled back.
    void ExpectEveryFailureUndone(test::FaultPlan& plan, const std::function<int()>& run,
                                  const std::string& before, const std::string& after) {
        const std::int64_t operations = plan.count;
        for (std::int64_t n = 1; n <= operations; ++n) {
            SCOPED_TRACE(::testing::Message() << "failing operation " << n << " of " << operations);
            plan.count = 0;
            plan.failAt = n;
            plan.fired = false;
            const int code = run();
            plan.failAt = 0;
            ASSERT_TRUE(plan.fired);
            if (code == 0) {
                EXPECT_TRUE(ReadWholeFile(DataPath()) == after);
                continue;
            }
            TRollbackJournal::RollBackHot(TRollbackJournal::PathFor(DataPath()));
            EXPECT_TRUE(ReadWholeFile(DataPath()) == before);
        }
    }

    std::unique_ptr<ScratchFolder> folder_;
    std::string table_ = "Items";
    bool keepJournal_ = false;
};

// The longest table name a file name allows leaves no room for the journal's suffixes: its
// journal and spill file are named so that they fit.
TEST_F(JournaledWriteBackTest, AWriteBackLargerThanMemoryHoldsEndsAsWritten) {
    for (const std::string& table : {std::string("Items"), std::string(251, 'n')}) {
        SCOPED_TRACE(table.size());
        table_ = table;
        Prepare();
        Contents expected = Before();
        ASSERT_EQ(Run(&expected), 0);
        EXPECT_TRUE(OnDisk() == expected);
        EXPECT_TRUE(Leftovers().empty());
    }
}

// The one failure that changes nothing is the spill file's removal once the held writes are made:
// the write-back stands (unless the next operation fails too), and the next write-back to spill
// empties the file left behind. A journal kept for the next write-back has its commit point in
// the sync of its invalidation: when that sync fails, the write-back is undone too.
TEST_F(JournaledWriteBackTest, AnyFailedOperationLeavesTheFilesAsBefore) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "journal kept" : "journal removed");
        keepJournal_ = keep;
        auto plan = std::make_shared<test::FaultPlan>();
        test::FaultyFiles faulty(plan);
        Prepare();
        Contents after = Before();
        ASSERT_EQ(Run(&after), 0);
        const std::int64_t operations = plan->count;
        int struckSpill = 0;
        for (const bool persistent : {false, true}) {
            for (std::int64_t n = 1; n <= operations; ++n) {
                SCOPED_TRACE(::testing::Message() << "failing operation " << n << " of " << operations
                                                << (persistent ? ", persistent" : ""));
                Prepare();
                plan->count = 0;
                plan->failAt = n;
                plan->persistent = persistent;
                plan->fired = false;
                const int code = Run(nullptr);
                plan->failAt = 0;
                ASSERT_TRUE(plan->fired);
                const bool spill = plan->firedFile.ends_with("-spill");
                struckSpill += spill ? 1 : 0;
                if (spill && plan->firedOperation == test::FileOperation::Delete && !persistent) {
                    EXPECT_EQ(code, 0);
                    EXPECT_TRUE(OnDisk() == after);
                    continue;
                }
                EXPECT_NE(code, 0);
                // What the failure left hot, the next writer rolls back.
                TRollbackJournal::RollBackHot(TRollbackJournal::PathFor(DataPath()));
                EXPECT_TRUE(OnDisk() == Before());
            }
        }
        EXPECT_GT(struckSpill, 0);
    }
}

// A writer that knows which parts of a write change the file (a BLOB file's freed blocks change
// only their headers) has only those parts journaled and held, the rest read back from the file
// when the write is made; a write spilled for want of memory is held whole. The write here puts
// back the file's own bytes but for parts at its start, across the journal's read chunks
// (256 KiB apart), one over two chunk edges, and one across the file's old end: either way it
// ends as written, and whatever operation fails, the file ends as before.
TEST_F(JournaledWriteBackTest, AWriteWithKnownChangedPartsIsUndoneByThem) {
    constexpr std::int64_t kOldSize = (2 << 20) + 777;
    constexpr std::int64_t kWriteAt = 300;
    constexpr std::int64_t kChunkEdge = 1 << 18;
    constexpr std::int64_t kWriteEnd = kOldSize + 40;
    const std::vector<TWriteSpan> changed = {
        {0, 18}, {512, 18}, {kChunkEdge - 9, 18}, {2 * kChunkEdge - 99, kChunkEdge + 198},
        {kOldSize - kWriteAt - 8, 48}};
    std::string before(static_cast<std::size_t>(kOldSize), '\0');
    for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<char>(i * 13 % 241);
    std::string written = before.substr(kWriteAt) + std::string(kWriteEnd - kOldSize, '\0');
    std::string after = before.substr(0, kWriteAt);
    for (const TWriteSpan& part : changed)
        for (std::int64_t i = part.At; i < part.At + part.Count; ++i)
            written[static_cast<std::size_t>(i)] ^= '\x5a';
    after += written;

    // The whole write does not fit in 1 MiB; its changed parts do. In 8 MiB it would fit whole.
    for (const std::int64_t heldInMemory :
         {std::int64_t{0}, std::int64_t{1} << 20, std::int64_t{8} << 20}) {
        SCOPED_TRACE(::testing::Message() << "held in memory: " << heldInMemory);
        auto plan = std::make_shared<test::FaultPlan>();
        test::FaultyFiles faulty(plan);
        const auto run = [&] {
            return WriteBackOnFreshFile(
                before, false,
                [&](TFileHandler& data) {
                    data.WriteAt(kWriteAt, written.data(),
                                 static_cast<std::int64_t>(written.size()), changed);
                },
                heldInMemory);
        };
        ASSERT_EQ(run(), 0);
        EXPECT_TRUE(ReadWholeFile(DataPath()) == after);
        ExpectEveryFailureUndone(*plan, run, before, after);
    }
}

// Writes over one region in turn, as blocks freed and then reused in one transaction are: by
// changed parts, whole, by changed parts again. Each holds the bytes its writer saw, the earlier
// writes' included; made in order, the file ends as the last writer saw it.
TEST_F(JournaledWriteBackTest, WritesOverOneRegionByPartsAndWholeEndAsTheLastWriterSawIt) {
    constexpr std::size_t kRegion = 64 << 10;
    std::string before(kRegion, '\0');
    for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<char>(i * 11 % 239);
    std::string seen = before;
    const auto changeParts = [&](std::int64_t step, char mark) {
        std::vector<TWriteSpan> parts;
        for (std::int64_t at = step; at + 4 <= static_cast<std::int64_t>(kRegion); at += 512) {
            parts.push_back({at, 4});
            std::memset(seen.data() + at, mark, 4);
        }
        return parts;
    };
    auto plan = std::make_shared<test::FaultPlan>();
    test::FaultyFiles faulty(plan);
    std::string after;
    const auto run = [&] {
        seen = before;
        return WriteBackOnFreshFile(before, false, [&](TFileHandler& data) {
            const std::vector<TWriteSpan> first = changeParts(4, 'f');
            data.WriteAt(0, seen.data(), kRegion, first);
            std::memset(seen.data() + 1000, 'w', 3000);
            data.WriteAt(0, seen.data(), kRegion);
            const std::vector<TWriteSpan> again = changeParts(100, 'a');
            data.WriteAt(0, seen.data(), kRegion, again);
            after = seen;
        });
    };
    ASSERT_EQ(run(), 0);
    EXPECT_TRUE(ReadWholeFile(DataPath()) == after);
    ExpectEveryFailureUndone(*plan, run, before, after);
}

// A write that puts most of its bytes back as they were (records of which a delete changed the
// first five bytes) has only the changed bytes journaled, without being told which they are: the
// journal it keeps for the next write-back is a fraction of the write, and whatever operation
// fails, rolling back what it left gives the file of before exactly.
TEST_F(JournaledWriteBackTest, AWriteThatPutsMostBytesBackJournalsOnlyTheChangedOnes) {
    constexpr std::size_t kRecord = 96;
    constexpr std::size_t kRecords = 3000;
    constexpr std::int64_t kWriteAt = 127;
    std::string before(static_cast<std::size_t>(kWriteAt) + kRecord * kRecords, '\0');
    for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<char>(i * 13 % 241);
    std::string written = before.substr(kWriteAt);
    for (std::size_t record = 0; record < kRecords; record += 2)
        for (std::size_t i = 0; i < 5; ++i) written[record * kRecord + i] ^= '\x5a';
    const std::string after = before.substr(0, kWriteAt) + written;

    auto plan = std::make_shared<test::FaultPlan>();
    test::FaultyFiles faulty(plan);
    const auto run = [&] {
        return WriteBackOnFreshFile(before, true, [&](TFileHandler& data) {
            data.WriteAt(kWriteAt, written.data(), static_cast<std::int64_t>(written.size()));
        });
    };
    ASSERT_EQ(run(), 0);
    EXPECT_TRUE(ReadWholeFile(DataPath()) == after);
    const std::string kept = TRollbackJournal::PathFor(DataPath());
    ASSERT_TRUE(std::filesystem::exists(kept));
    EXPECT_LT(std::filesystem::file_size(kept), written.size() / 4);
    ExpectEveryFailureUndone(*plan, run, before, after);
}

}  // namespace
}  // namespace koralind::engine
