// Reading every record of a large source off the window's thread: the rows, groups and order
// are those of the synchronous load, the records show by position meanwhile, and a newer
// reload, a clear, a record read anew or a failing reader lose nothing. Each test waits for the
// model's Loaded signal or lets a gate go; none waits for a time.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <chrono>
#include <future>
#include <stdexcept>
#include <utility>

#include "app/browser/record_grid_model.h"
#include "tests/app/support/system_database.h"

namespace koralind::app {
namespace {

// count records, "Title n", a country of five and a year; every reading elsewhere waits at a
// gate (open unless closed) and may fail.
class BackgroundSource : public IGridRecordSource {
public:
    explicit BackgroundSource(int count) : count_(count) {}
    void SetFields(const std::vector<std::string>&) override {}
    int Count() override { return count_; }
    std::vector<TGridRecord> Read(int first, int count) override {
        readHere += std::max(0, std::min(first + count, count_) - first);
        return Records(first, std::min(first + count, count_));
    }
    void Invalidate() override {}
    TGridRecordReading ReadingElsewhere() override {
        gate_ = std::promise<void>();
        std::shared_future<void> gate = gate_.get_future().share();
        if (!closed_) gate_.set_value();
        return [gate, count = count_, fails = fails, saw = sawCancel](const std::atomic<bool>& cancelled) {
            while (gate.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
                if (cancelled) break;
            }
            if (cancelled) *saw = true;
            if (fails) throw std::runtime_error("the reader session holds no password");
            return Records(0, count);
        };
    }
    static std::vector<TGridRecord> Records(int first, int last) {
        static const char* const countries[] = {"Peru", "Chile", "Japan", "Spain", "Chad"};
        std::vector<TGridRecord> records;
        for (int position = first; position < last; ++position) {
            const QString title = QStringLiteral("Title %1").arg(position);
            const QString country = QString::fromLatin1(countries[position % 5]);
            const int year = 1900 + (position * 37) % 100;
            records.push_back({position + 1000, {title, country, QString::number(year)}, {title, country, double(year)}});
        }
        return records;
    }
    // Readings made from now on wait until Open.
    void Close() { closed_ = true; }
    void Open() {
        closed_ = false;
        gate_.set_value();
    }
    void SetCount(int count) { count_ = count; }

    bool fails = false;
    int readHere = 0;
    std::shared_ptr<std::atomic<bool>> sawCancel = std::make_shared<std::atomic<bool>>(false);

private:
    int count_;
    bool closed_ = false;
    std::promise<void> gate_;
};

std::vector<TGridColumn> GroupedByCountry() {
    return {{"Title", "Title", 120, -1, true}, {"Country", "Country", 80, 0, true}, {"Year", "Year", 50, -1, true}};
}

// Every row as the grid shows it: a group's caption, or a record's ITEMID and title.
std::vector<QString> Rows(const TRecordGridModel& model) {
    std::vector<QString> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        rows.push_back(model.IsGroupRow(row) ? model.index(row, 0).data(TRecordGridModel::GroupCaptionRole).toString()
                                             : model.index(row, 0).data(TRecordGridModel::ItemIdRole).toString() +
                                                   model.index(row, 0).data().toString());
    }
    return rows;
}

void WaitForLoad(TRecordGridModel& model) {
    QSignalSpy loaded(&model, &TRecordGridModel::Loaded);
    ASSERT_TRUE(model.Loading());
    ASSERT_TRUE(loaded.wait(120'000));
    EXPECT_FALSE(model.Loading());
}

// The same records, grouped and sorted, once read on the window's thread and once elsewhere.
TEST(RecordGridModelLoadTest, ALoadElsewhereGivesTheRowsOfTheLoadHere) {
    collection::testing::EnsureApplication();
    BackgroundSource source(3000);
    TRecordGridModel here;
    here.SetSource(&source);
    here.SetColumns(GroupedByCountry());
    here.sort(2, Qt::DescendingOrder);
    ASSERT_FALSE(here.Loading());
    ASSERT_EQ(source.readHere, 3000);

    source.readHere = 0;
    TRecordGridModel elsewhere;
    elsewhere.SetBackgroundLoadThreshold(100);
    elsewhere.SetSource(&source);
    elsewhere.SetColumns(GroupedByCountry());
    elsewhere.sort(2, Qt::DescendingOrder);  // while loading: the loader orders by it
    ASSERT_TRUE(elsewhere.Loading());
    // Meanwhile the records show by position, read a block at a time.
    EXPECT_EQ(elsewhere.rowCount(), 3000);
    EXPECT_EQ(elsewhere.index(70, 0).data().toString(), "Title 70");
    EXPECT_EQ(source.readHere, TRecordGridModel::kBlockRows);
    EXPECT_FALSE(elsewhere.IsGroupRow(0));
    EXPECT_EQ(elsewhere.RowOfPosition(70), 70);
    EXPECT_EQ(elsewhere.NeighbourPosition(70, -1), 69);
    WaitForLoad(elsewhere);

    EXPECT_EQ(Rows(elsewhere), Rows(here));
    for (const int position : {0, 17, 2999}) {
        EXPECT_EQ(elsewhere.RowOfPosition(position), here.RowOfPosition(position));
        EXPECT_EQ(elsewhere.NeighbourPosition(position, 1), here.NeighbourPosition(position, 1));
    }
    EXPECT_EQ(source.readHere, TRecordGridModel::kBlockRows);

    // Loaded in the order it was asked for, no order is made again.
    elsewhere.Reload();
    WaitForLoad(elsewhere);
    EXPECT_EQ(Rows(elsewhere), Rows(here));

    // The groups' numbers made by the loader take a record moved to another group, and to a
    // group of its own, as those made here do.
    for (const QString& country : {QStringLiteral("Spain"), QStringLiteral("Nowhere")}) {
        TGridRecord moved = BackgroundSource::Records(17, 18).front();
        moved.Texts[1] = country;
        moved.SortKeys[1] = country;
        here.UpdateRecord(17, moved);
        elsewhere.UpdateRecord(17, moved);
        EXPECT_EQ(Rows(elsewhere), Rows(here)) << country.toStdString();
    }
}

// A reload while a load runs: the older load is cancelled, and its records never show.
TEST(RecordGridModelLoadTest, AReloadDropsTheOlderLoad) {
    collection::testing::EnsureApplication();
    BackgroundSource source(500);
    std::shared_ptr<std::atomic<bool>> olderSawCancel;
    {
        TRecordGridModel model;
        model.SetBackgroundLoadThreshold(100);
        model.SetSource(&source);
        source.Close();
        model.SetColumns(GroupedByCountry());
        ASSERT_TRUE(model.Loading());
        olderSawCancel = std::exchange(source.sawCancel, std::make_shared<std::atomic<bool>>(false));

        source.SetCount(300);
        QSignalSpy loaded(&model, &TRecordGridModel::Loaded);
        model.Reload();
        source.Open();
        ASSERT_TRUE(loaded.wait(120'000));
        QCoreApplication::processEvents();
        EXPECT_EQ(loaded.count(), 1);
        EXPECT_EQ(model.RecordCount(), 300);
        EXPECT_EQ(model.rowCount(), 5 + 300);
    }
    // The older reader stopped at its gate, cancelled, and was waited for with the model.
    EXPECT_TRUE(*olderSawCancel);
    EXPECT_FALSE(*source.sawCancel);
}

// Clearing or destroying the model mid-load stops the reader; nothing of it shows afterwards.
TEST(RecordGridModelLoadTest, ClearingOrDestroyingMidLoadStopsTheReader) {
    collection::testing::EnsureApplication();
    BackgroundSource source(500);
    source.Close();
    {
        TRecordGridModel model;
        model.SetBackgroundLoadThreshold(100);
        model.SetSource(&source);
        model.SetColumns(GroupedByCountry());
        ASSERT_TRUE(model.Loading());
        QSignalSpy loaded(&model, &TRecordGridModel::Loaded);
        model.Clear();
        EXPECT_FALSE(model.Loading());
        EXPECT_EQ(model.rowCount(), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(loaded.count(), 0);
        EXPECT_EQ(model.rowCount(), 0);
    }
    EXPECT_TRUE(*source.sawCancel);
    source.sawCancel = std::make_shared<std::atomic<bool>>(false);
    {
        TRecordGridModel model;
        model.SetBackgroundLoadThreshold(100);
        model.SetSource(&source);
        model.SetColumns(GroupedByCountry());
        ASSERT_TRUE(model.Loading());
    }
    EXPECT_TRUE(*source.sawCancel);
    QCoreApplication::processEvents();
}

// A record read anew while the load runs shows at once, and keeps its new values, in its new
// place, once the load's older copy comes.
TEST(RecordGridModelLoadTest, ARecordUpdatedDuringTheLoadKeepsItsNewValues) {
    collection::testing::EnsureApplication();
    BackgroundSource source(400);
    TRecordGridModel model;
    model.SetBackgroundLoadThreshold(100);
    model.SetSource(&source);
    source.Close();
    model.SetColumns({{"Title", "Title", 120, -1, true}, {"Country", "Country", 80, -1, true}, {"Year", "Year", 50, -1, true}});
    model.sort(0, Qt::AscendingOrder);
    ASSERT_TRUE(model.Loading());
    (void)model.index(5, 0).data();
    TGridRecord updated = BackgroundSource::Records(5, 6).front();
    updated.Texts[0] = QStringLiteral("AAA first");
    updated.SortKeys[0] = QStringLiteral("AAA first");
    model.UpdateRecord(5, updated);
    EXPECT_EQ(model.index(5, 0).data().toString(), "AAA first");
    source.Open();
    WaitForLoad(model);
    EXPECT_EQ(model.PositionOfRow(0), 5);
    EXPECT_EQ(model.index(0, 0).data().toString(), "AAA first");
    EXPECT_EQ(model.index(1, 0).data().toString(), "Title 0");
}

// A reader that fails (a table password its session does not hold) leaves the load to the
// window's thread: every record shows as below the threshold.
TEST(RecordGridModelLoadTest, AFailingReaderFallsBackToTheLoadHere) {
    collection::testing::EnsureApplication();
    BackgroundSource source(300);
    source.fails = true;
    TRecordGridModel model;
    model.SetBackgroundLoadThreshold(100);
    model.SetSource(&source);
    model.SetColumns(GroupedByCountry());
    WaitForLoad(model);
    EXPECT_EQ(model.rowCount(), 5 + 300);
    EXPECT_EQ(source.readHere, 300);
    EXPECT_TRUE(model.IsGroupRow(0));
}

}  // namespace
}  // namespace koralind::app
