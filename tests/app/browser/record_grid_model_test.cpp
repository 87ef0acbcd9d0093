// The grid's model over a source of records that counts what it reads: in Standard Grid Mode only
// the rows asked for are read, in bounded blocks, however many records there are; reading all
// records, rows group and sort.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTableView>

#include "app/browser/record_grid_model.h"
#include "tests/app/support/system_database.h"

namespace koralind::app {
namespace {

// count records whose texts are made from their position: "Title n", a country of seven, the
// year as a number.
class FakeSource : public IGridRecordSource {
public:
    explicit FakeSource(int count) : count_(count) {}
    void SetFields(const std::vector<std::string>&) override {}
    int Count() override { return count_; }
    std::vector<TGridRecord> Read(int first, int count) override {
        std::vector<TGridRecord> records;
        for (int position = first; position < std::min(first + count, count_); ++position) {
            ++recordsRead;
            records.push_back(Record(position));
        }
        return records;
    }
    void Invalidate() override {}
    static TGridRecord Record(int position) {
        static const char* const countries[] = {"Peru", "Chile", "Japan", "Spain", "Italy", "Chad", "Iran"};
        const int year = 1900 + (position * 37) % 100;
        return {position + 1000,
                {QStringLiteral("Title %1").arg(position), QString::fromLatin1(countries[position % 7]),
                 QString::number(year)},
                {QStringLiteral("Title %1").arg(position), QString::fromLatin1(countries[position % 7]),
                 static_cast<double>(year)}};
    }
    int recordsRead = 0;

private:
    int count_;
};

std::vector<TGridColumn> Columns() {
    return {{"Title", "Title", 120, -1, true}, {"Country", "Country", 80, -1, true}, {"Year", "Year", 50, -1, true}};
}

TEST(RecordGridModelTest, StandardGridModeReadsOnlyTheRowsAskedForInBoundedBlocks) {
    FakeSource source(1'000'000);
    TRecordGridModel model;
    model.SetReadAll(false);
    model.SetSource(&source);
    model.SetColumns(Columns());
    EXPECT_EQ(model.rowCount(), 1'000'000);
    EXPECT_EQ(source.recordsRead, 0);

    EXPECT_EQ(model.index(10, 0).data().toString(), "Title 10");
    EXPECT_EQ(model.index(63, 2).data().toString(), FakeSource::Record(63).Texts[2]);
    EXPECT_EQ(source.recordsRead, TRecordGridModel::kBlockRows);
    EXPECT_EQ(model.index(765'432, 0).data().toString(), "Title 765432");
    EXPECT_EQ(model.index(999'999, 1).data(TRecordGridModel::ItemIdRole).toInt(), 999'999 + 1000);
    EXPECT_EQ(source.recordsRead, 3 * TRecordGridModel::kBlockRows);
    EXPECT_EQ(model.RowOfPosition(765'432), 765'432);
    EXPECT_EQ(model.PositionOfRow(12), 12);

    // Scrolling through a long way keeps no more than the bounded cache: the first block is read
    // again, the most recent ones are not.
    for (int row = 0; row < 40 * TRecordGridModel::kBlockRows; row += TRecordGridModel::kBlockRows) {
        (void)model.index(row, 0).data();
    }
    const int afterScroll = source.recordsRead;
    (void)model.index(39 * TRecordGridModel::kBlockRows, 0).data();
    EXPECT_EQ(source.recordsRead, afterScroll);
    (void)model.index(0, 0).data();
    EXPECT_EQ(source.recordsRead, afterScroll + TRecordGridModel::kBlockRows);

    // No grouping and no sorting in this mode.
    std::vector<TGridColumn> grouped = Columns();
    grouped[1].GroupIndex = 0;
    model.SetColumns(grouped);
    model.sort(2, Qt::DescendingOrder);
    EXPECT_FALSE(model.Grouping());
    EXPECT_FALSE(model.IsGroupRow(0));
    EXPECT_EQ(model.index(5, 0).data().toString(), "Title 5");
}

// A view on the model reads the rows it paints and no others.
TEST(RecordGridModelTest, AViewOnAMillionRecordsReadsAboutOnePage) {
    collection::testing::EnsureApplication();
    FakeSource source(1'000'000);
    TRecordGridModel model;
    model.SetReadAll(false);
    model.SetSource(&source);
    model.SetColumns(Columns());
    QTableView view;
    view.resize(600, 400);
    view.setModel(&model);
    view.show();
    view.grab();
    view.scrollTo(model.index(500'000, 0));
    view.grab();
    EXPECT_GT(source.recordsRead, 0);
    EXPECT_LE(source.recordsRead, 4 * TRecordGridModel::kBlockRows);
}

TEST(RecordGridModelTest, ReadingAllGroupsCollapsesAndSorts) {
    FakeSource source(14);
    TRecordGridModel model;
    model.SetSource(&source);
    std::vector<TGridColumn> columns = Columns();
    columns[1].GroupIndex = 0;
    model.SetColumns(columns);
    ASSERT_TRUE(model.Grouping());
    EXPECT_EQ(source.recordsRead, 14);
    // Seven countries, two records each, groups in order and open: every record shows.
    ASSERT_EQ(model.rowCount(), 7 + 14);
    model.SetGroupCaptionColumn(0);
    EXPECT_EQ(model.index(0, 0).data().toString(), QString::fromUtf8("\u25BE Country: Chad (2)"));
    EXPECT_EQ(model.index(0, 1).data(), QVariant());
    EXPECT_EQ(model.PositionOfRow(1), 5);
    EXPECT_EQ(model.PositionOfRow(2), 12);
    EXPECT_EQ(model.RowOfPosition(12), 2);
    EXPECT_EQ(model.PositionOfRow(0), -1);

    model.ToggleGroup(0);
    ASSERT_EQ(model.rowCount(), 7 + 12);
    EXPECT_EQ(model.index(0, 0).data().toString(), QString::fromUtf8("\u25B8 Country: Chad (2)"));
    EXPECT_EQ(model.RowOfPosition(5), -1);  // Chad's records are collapsed
    EXPECT_TRUE(model.IsGroupRow(1));       // Chile
    // The grid's order still holds Chad's records: the step from the last one lands in Chile.
    EXPECT_EQ(model.NeighbourPosition(12, 1), 1);
    EXPECT_EQ(model.NeighbourPosition(1, -1), 12);
    EXPECT_EQ(model.NeighbourPosition(5, -1), -1);
    // Revealing a record opens its group; a record already shown reveals nothing.
    EXPECT_TRUE(model.RevealPosition(12));
    EXPECT_EQ(model.RowOfPosition(12), 2);
    EXPECT_FALSE(model.RevealPosition(12));

    // Sorting orders the records inside their group, by number for numbers.
    model.sort(2, Qt::DescendingOrder);
    EXPECT_EQ(model.index(1, 0).data().toString(), "Title 5");   // 1985
    EXPECT_EQ(model.index(2, 0).data().toString(), "Title 12");  // 1944
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(model.index(1, 0).data().toString(), "Title 5");
    EXPECT_EQ(model.index(2, 0).data().toString(), "Title 12");  // numeric order of the texts

    // Two levels: Country, then Year.
    model.SetGrouping({1, 2});
    EXPECT_EQ(model.rowCount(), 7 + 14 + 14);
    EXPECT_EQ(model.index(1, 0).data(TRecordGridModel::GroupLevelRole).toInt(), 1);
    EXPECT_EQ(model.index(1, 0).data().toString(), QString::fromUtf8("    \u25BE Year: 1944 (1)"));

    // Without grouping every record is a row, in the sort order.
    model.SetGrouping({});
    model.sort(2, Qt::AscendingOrder);
    EXPECT_EQ(model.rowCount(), 14);
    EXPECT_EQ(model.index(0, 2).data().toString(), "1900");
    EXPECT_EQ(model.index(13, 2).data().toString(), "1996");
    EXPECT_EQ(model.NeighbourPosition(model.PositionOfRow(0), 1), model.PositionOfRow(1));
}

// Records given as they are, for orders the generated ones do not reach.
class ListSource : public IGridRecordSource {
public:
    explicit ListSource(std::vector<TGridRecord> records) : records_(std::move(records)) {}
    void SetFields(const std::vector<std::string>&) override {}
    int Count() override { return static_cast<int>(records_.size()); }
    std::vector<TGridRecord> Read(int first, int count) override {
        const int last = std::min(first + count, Count());
        return {records_.begin() + first, records_.begin() + last};
    }
    void Invalidate() override {}

private:
    std::vector<TGridRecord> records_;
};

std::vector<int> ItemIdsInRowOrder(const TRecordGridModel& model) {
    std::vector<int> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.push_back(model.index(row, 0).data(TRecordGridModel::ItemIdRole).toInt());
    return ids;
}

// Keys that the collator holds equal keep their records' order, nulls come first, digit runs
// compare as numbers, numbers by value; a descending sort keeps equal keys in order too.
TEST(RecordGridModelTest, SortingOrdersByCollatorNumbersAndNullsKeepingEqualKeysInOrder) {
    const auto record = [](int id, const char* text, QVariant year) {
        const QString name = text != nullptr ? QString::fromUtf8(text) : QString();
        return TGridRecord{id,
                           {name, year.isNull() ? QString() : year.toString()},
                           {text != nullptr ? QVariant(name) : QVariant(), year}};
    };
    ListSource source({record(1, "france", 1950.0), record(2, "Chile", 1900.0),
                       record(3, nullptr, QVariant()), record(4, "France", 1950.0),
                       record(5, "Title 12", 2000.0), record(6, "Title 5", 1900.5),
                       record(7, "chile", 1900.0)});
    TRecordGridModel model;
    model.SetSource(&source);
    model.SetColumns({{"Name", "Name", 80, -1, true}, {"Year", "Year", 50, -1, true}});

    const struct {
        int Column;
        Qt::SortOrder Order;
        std::vector<int> Ids;
    } cases[] = {
        {0, Qt::AscendingOrder, {3, 2, 7, 1, 4, 6, 5}},
        {0, Qt::DescendingOrder, {5, 6, 1, 4, 2, 7, 3}},
        {1, Qt::AscendingOrder, {3, 2, 7, 6, 1, 4, 5}},
        {1, Qt::DescendingOrder, {5, 1, 4, 6, 2, 7, 3}},
    };
    for (const auto& sorted : cases) {
        model.sort(sorted.Column, sorted.Order);
        EXPECT_EQ(ItemIdsInRowOrder(model), sorted.Ids)
            << "column " << sorted.Column << (sorted.Order == Qt::AscendingOrder ? " up" : " down");
    }

}

// A record read anew that changes a grouped value moves to its new group.
TEST(RecordGridModelTest, AnUpdatedRecordMovesToItsGroup) {
    FakeSource source(3);
    TRecordGridModel model;
    model.SetSource(&source);
    std::vector<TGridColumn> columns = Columns();
    columns[1].GroupIndex = 0;
    model.SetColumns(columns);
    ASSERT_EQ(model.rowCount(), 3 + 3);  // Chile, Japan, Peru
    TGridRecord moved = FakeSource::Record(0);
    moved.Texts[1] = QStringLiteral("Japan");
    moved.SortKeys[1] = QStringLiteral("Japan");
    model.UpdateRecord(0, moved);
    ASSERT_EQ(model.rowCount(), 2 + 3);
    EXPECT_EQ(model.index(2, 0).data().toString(), QString::fromUtf8("\u25BE Country: Japan (2)"));
}

// What the rows show: their first cell and their records' ids.
std::vector<QString> RowsShown(const TRecordGridModel& model) {
    std::vector<QString> shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        shown.push_back(model.index(row, 0).data().toString() + '|' +
                        model.index(row, 0).data(TRecordGridModel::ItemIdRole).toString());
    }
    return shown;
}

std::vector<TGridRecord> FakeRecords(int count) {
    std::vector<TGridRecord> records;
    for (int position = 0; position < count; ++position)
        records.push_back(FakeSource::Record(position));
    return records;
}

std::vector<TGridColumn> ColumnsGroupedByCountry() {
    std::vector<TGridColumn> columns = Columns();
    columns[1].GroupIndex = 0;
    return columns;
}

// The rows of the records sorted at once, on the window's thread.
std::vector<QString> SortedAtOnce(const std::vector<TGridRecord>& records,
                                  const std::vector<TGridColumn>& columns, int column,
                                  Qt::SortOrder order) {
    ListSource source(records);
    TRecordGridModel model;
    model.SetSource(&source);
    model.SetColumns(columns);
    model.sort(column, order);
    return RowsShown(model);
}

// A record read anew with other keys goes where a sort of every record puts it, the others
// keeping their places: group rows and their counts follow, and records whose keys are alike
// stay in the records' order, sorted up or down.
TEST(RecordGridModelTest, AnUpdatedRecordGoesWhereASortOfEveryRecordPutsIt) {
    const std::vector<TGridRecord> records = FakeRecords(40);
    const std::vector<TGridColumn> columns = ColumnsGroupedByCountry();
    const struct {
        int Position;
        const char* Country;
        double Year;
    } edits[] = {
        {5, "Peru", 1901},       // within its group, to a year others have
        {12, "Atlantis", 1950},  // to a group of its own, the first
        {30, "Chile", 2100},     // to another group, at its end
        {12, "Peru", 1900},      // back, the group it made alone gone
        {0, "Zambia", 1837},
    };
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        ListSource source(records);
        TRecordGridModel model;
        model.SetSource(&source);
        model.SetColumns(columns);
        model.sort(2, order);
        std::vector<TGridRecord> current = records;
        for (const auto& edit : edits) {
            TGridRecord& record = current[edit.Position];
            const QString country = QString::fromLatin1(edit.Country);
            record.Texts[1] = country;
            record.SortKeys[1] = country;
            record.Texts[2] = QString::number(edit.Year);
            record.SortKeys[2] = edit.Year;
            model.UpdateRecord(edit.Position, record);

            EXPECT_EQ(RowsShown(model), SortedAtOnce(current, columns, 2, order))
                << "record " << edit.Position << " to " << edit.Country
                << (order == Qt::AscendingOrder ? " up" : " down");
        }
    }
}

// Records added after the last and records taken out leave the rows a sort of every record
// gives: a group made by one record comes and goes with it, and the counts follow.
TEST(RecordGridModelTest, AddedAndRemovedRecordsLeaveTheRowsASortOfEveryRecordGives) {
    std::vector<TGridRecord> current = FakeRecords(30);
    const std::vector<TGridColumn> columns = ColumnsGroupedByCountry();
    ListSource source(current);
    TRecordGridModel model;
    model.SetSource(&source);
    model.SetColumns(columns);
    model.sort(2, Qt::AscendingOrder);
    const auto withCountry = [](int position, const char* country) {
        TGridRecord record = FakeSource::Record(position);
        const QString name = QString::fromLatin1(country);
        record.Texts[1] = name;
        record.SortKeys[1] = name;
        return record;
    };
    const struct {
        int Removed;  // -1: a record is added instead
        const char* Country;
    } steps[] = {{-1, "Atlantis"}, {-1, "Peru"}, {30, nullptr}, {4, nullptr}, {-1, "Chile"}, {0, nullptr}};
    for (const auto& step : steps) {
        if (step.Removed < 0) {
            const TGridRecord added = withCountry(static_cast<int>(current.size()), step.Country);
            current.push_back(added);
            ASSERT_TRUE(model.AppendRecord(added));
        } else {
            current.erase(current.begin() + step.Removed);
            ASSERT_TRUE(model.RemoveRecord(step.Removed));
        }
        EXPECT_EQ(RowsShown(model), SortedAtOnce(current, columns, 2, Qt::AscendingOrder))
            << (step.Removed < 0 ? std::string("added ") + step.Country
                                 : "removed " + std::to_string(step.Removed));
    }
}

// A sort of many records is made off the window's thread: the rows keep their order until it is
// made, then show what sorting at once gives. After sorts asked for in a row the last one shows;
// a record whose keys change meanwhile is sorted by its new keys.
TEST(RecordGridModelTest, ManyRecordsAreSortedOffTheWindowsThread) {
    std::vector<TGridRecord> records = FakeRecords(60);
    const std::vector<TGridColumn> columns = ColumnsGroupedByCountry();
    ListSource source(records);
    TRecordGridModel model;
    model.SetBackgroundLoadThreshold(8);
    model.SetSource(&source);
    model.SetColumns(columns);
    const auto settle = [&model] {
        QSignalSpy ordered(&model, &TRecordGridModel::Ordered);
        while (model.Ordering()) ASSERT_TRUE(ordered.wait(60'000));
    };

    const std::vector<QString> before = RowsShown(model);
    model.sort(2, Qt::AscendingOrder);
    EXPECT_TRUE(model.Ordering());
    EXPECT_EQ(RowsShown(model), before);
    settle();
    EXPECT_EQ(RowsShown(model), SortedAtOnce(records, columns, 2, Qt::AscendingOrder));

    model.sort(0, Qt::DescendingOrder);
    model.sort(2, Qt::DescendingOrder);
    settle();
    EXPECT_EQ(RowsShown(model), SortedAtOnce(records, columns, 2, Qt::DescendingOrder));

    model.sort(2, Qt::AscendingOrder);
    TGridRecord& moved = records[7];
    moved.Texts[1] = QStringLiteral("Atlantis");
    moved.SortKeys[1] = QStringLiteral("Atlantis");
    moved.Texts[2] = QStringLiteral("2100");
    moved.SortKeys[2] = 2100.0;
    model.UpdateRecord(7, moved);
    settle();
    EXPECT_EQ(RowsShown(model), SortedAtOnce(records, columns, 2, Qt::AscendingOrder));
}

}  // namespace
}  // namespace koralind::app
