/*
 * Gives dataset tests a ready-made table and ways to turn its behaviour into plain values that can
 * be compared. MakePeople fills a FakeDataSet but leaves opening it to the caller, and VisibleIds
 * then walks the open dataset to show which records are reachable. ExceptionRecorder and
 * LoggingLink catch what would otherwise pass unseen: exceptions given to the application handler,
 * and the notifications a data link receives.
 */
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "fake_dataset.h"
#include "platform/date_time.h"
#include "platform/db/data_link.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/exception_handler.h"

namespace koralind::platform::db::testing {

// The people table most tests use: five rows in ID order.
inline std::unique_ptr<FakeDataSet> MakePeople(TComponent* owner = nullptr) {
    auto dataSet =
        std::make_unique<FakeDataSet>(owner, std::vector<FakeColumn>{{"ID", ftInteger},
                                                                     {"Name", ftString, 20},
                                                                     {"Price", ftFloat},
                                                                     {"Born", ftDate},
                                                                     {"Active", ftBoolean},
                                                                     {"Notes", ftMemo}});
    dataSet->AddRow({1, "Anna", 10.5, Variant::FromDate(EncodeDate(1980, 1, 2)), true, "first"});
    dataSet->AddRow({2, "Bernd", 20.0, Variant::Null(), false, Variant::Null()});
    // The empty Notes text is stored as a present value, unlike the null in row 2, so both cases
    // are at hand.
    dataSet->AddRow({3, "carla", 30.25, Variant::FromDate(EncodeDate(1990, 5, 6)), true, ""});
    dataSet->AddRow({4, "Dora", Variant::Null(), Variant::Null(), Variant::Null(), "x"});
    dataSet->AddRow({5, "Emil", 50.0, Variant::FromDate(EncodeDate(2000, 12, 31)), false, "y"});
    return dataSet;
}

// The IDs of the records the dataset shows, from the first.
inline std::vector<int> VisibleIds(TDataSet& dataSet) {
    // The walk moves the dataset's cursor and leaves it at the end, so a test that cares about the
    // current record must position it again.
    std::vector<int> ids;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        ids.push_back(dataSet.FieldByName("ID").AsInteger());
    }
    return ids;
}

// Runs f and gives the message of the EDatabaseError it raises; fails when none is raised.
template <typename F>
std::string DatabaseErrorOf(F&& f) {
    try {
        f();
    } catch (const EDatabaseError& e) {
        return e.what();
    }
    // This failure does not stop the test: the caller goes on with an empty message. Exceptions of
    // other types pass through to the caller.
    ADD_FAILURE() << "no EDatabaseError raised";
    return {};
}

// Records the messages that reach the application's exception handler while it lives.
class ExceptionRecorder {
public:
    ExceptionRecorder() {
        // The handler captures this, which is why the class cannot be copied and why the
        // destructor must put the previous handler back. Nested recorders have to end in reverse
        // order.
        previous_ = SetApplicationExceptionHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& error) {
                messages.push_back(error.what());
            }
        });
    }
    ~ExceptionRecorder() { SetApplicationExceptionHandler(previous_); }
    ExceptionRecorder(const ExceptionRecorder&) = delete;
    ExceptionRecorder& operator=(const ExceptionRecorder&) = delete;

    std::vector<std::string> messages;

private:
    TExceptionHandler previous_;
};

// A data link that writes what it hears into a log, as "<name>:<event>".
class LoggingLink : public TDataLink {
public:
    // The log is held by reference and must outlive the link. Several links can share one log,
    // where the name prefix tells their events apart and the order across links is kept.
    LoggingLink(std::vector<std::string>& log, std::string name)
        : log_(log), name_(std::move(name)) {}
    ~LoggingLink() override = default;

protected:
    void ActiveChanged() override { Log(Active() ? "active" : "inactive"); }
    void CheckBrowseMode() override { Log("checkBrowse"); }
    void DataSetChanged() override { Log("changed"); }
    void DataSetScrolled(std::ptrdiff_t distance) override {
        Log("scrolled " + std::to_string(distance));
    }
    void EditingChanged() override { Log(Editing() ? "editing" : "notEditing"); }
    void FocusControl(TField* field) override { Log("focus " + field->FieldName()); }
    void LayoutChanged() override { Log("layout"); }
    void RecordChanged(TField* field) override {
        // A null field stands for the record as a whole.
        Log(field != nullptr ? "record " + field->FieldName() : "record");
    }
    void UpdateData() override { Log("updateData"); }

private:
    void Log(const std::string& what) { log_.push_back(name_ + ":" + what); }

    std::vector<std::string>& log_;
    std::string name_;
};

}  // namespace koralind::platform::db::testing
