/*
 * Gives the library tests a scratch environment and the helpers to observe what happened in it. A
 * test writes the replies it wants under the service folder, starts the service, runs the code
 * under test with settings_ and Host(), and then reads back requests, messages, opened addresses
 * and program files. StartService() must come before Url(), because the port is known only once
 * the service runs, and HttpRequests() comes last because it stops the service.
 */
#pragma once

// A program folder (addins, icons, images, sam, temp) beside a database with the system tables,
// the fake online service on a fixture folder the test fills, and the message box and URL
// handler answered by the test.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "collection/controls/lists/link_policy.h"
#include "online/library/library_host.h"
#include "online/online_settings.h"
#include "tests/collection/support/message_recorder.h"
#include "tests/online/support/collection_fixture.h"
#include "tests/online/support/fake_service_process.h"

namespace koralind::online::testing {

class LibraryTest : public CollectionTest {
protected:
    // folder_ belongs to the base class, so it already exists when both paths are built from it.
    LibraryTest()
        : root_(QString::fromStdString(folder_.Path()) + "/service"),
          program_(folder_.Path() + "/program") {
        for (const char* folder : {"addins", "icons", "images", "sam", "temp"})
            QDir().mkpath(QString::fromStdString(program_) + "/" + folder);
        // A required version of 120 lets the version check pass, so tests about other things are
        // not stopped by it. A test that wants a refusal overwrites this file.
        WriteServiceFile("client/reqver.txt", "120");
        // The lambda captures this fixture, so the destructor has to put the previous opener back;
        // otherwise a later call would reach a destroyed object.
        previousOpener_ = collection::SetUrlOpener([this](const QUrl& url) {
            opened_.push_back(url.toString().toStdString());
            return true;
        });
    }
    ~LibraryTest() override { collection::SetUrlOpener(previousOpener_); }

    // ASSERT_TRUE needs a function returning void. On failure it leaves this helper alone, and the
    // calling test carries on with the failure recorded.
    static void WriteFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }
    void WriteServiceFile(const QString& path, const QByteArray& bytes) {
        WriteFile(root_ + "/" + path, bytes);
    }
    void WriteProgramFile(const std::string& path, const QByteArray& bytes) {
        WriteFile(QString::fromStdString(program_ + "/" + path), bytes);
    }

    // Calling this again replaces the service and updates the port, so addresses built earlier
    // with Url() may no longer match.
    void StartService() {
        service_ = std::make_unique<TFakeServiceProcess>(root_, QJsonArray());
        settings_.OnlineServiceHost = "127.0.0.1";
        settings_.HttpPort = service_->HttpPort();
        settings_.TimeOut = std::chrono::seconds(30);
    }
    // An address of the fake service.
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(settings_.HttpPort) + "/" + path;
    }
    // The HTTP requests the service answered, once it has ended.
    std::vector<QJsonObject> HttpRequests() { return EventsOf(service_->Stop(), "http"); }
    // The path is compared whole and without its query, which the service reports as a separate
    // value.
    int RequestsFor(const std::vector<QJsonObject>& requests, const QString& path) const {
        return static_cast<int>(std::count_if(requests.begin(), requests.end(), [&](const QJsonObject& r) {
            return r.value("path").toString() == path;
        }));
    }

    // The host's callback points back into this fixture, so a form built with it must not outlive
    // the test. Each call returns a fresh host that a test can change before passing it on.
    TLibraryHost Host() {
        TLibraryHost host;
        host.Database = database_;
        host.ProgramFolder = program_;
        host.CurrentCID = [] { return kCid; };
        host.CurrentTID = [] { return std::string("stamps"); };
        host.RefreshReports = [this] { ++reportsRefreshed_; };
        return host;
    }

    // Every file under the program folder, as "folder/name", sorted.
    std::vector<std::string> ProgramFiles() const {
        std::vector<std::string> files;
        const QDir base(QString::fromStdString(program_));
        QDirIterator it(base.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) files.push_back(base.relativeFilePath(it.next()).toStdString());
        // Directory iteration promises no order, so sorting makes the list comparable with a fixed
        // one.
        std::sort(files.begin(), files.end());
        return files;
    }

    std::string AllMessages() const {
        std::string all;
        for (const std::string& message : messages_.Messages) all += message + "\n";
        return all;
    }

    QString root_;
    std::string program_;
    TOnlineSettings settings_;
    std::unique_ptr<TFakeServiceProcess> service_;
    collection::testing::MessageRecorder messages_;
    std::vector<std::string> opened_;
    int reportsRefreshed_ = 0;

private:
    collection::TUrlOpener previousOpener_;
};

}  // namespace koralind::online::testing
