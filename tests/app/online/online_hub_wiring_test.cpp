// The online hub and the online library's forms on the real main window, against the fake online
// service: which command opens which form, what the forms install into the program's database,
// and what publishing from the hub does to the open collection's records.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/collections/collections_controller.h"
#include "app/collections/template_manager_form.h"
#include "app/online/online_controller.h"
#include "app/settings/options_form.h"
#include "app/shell/main_window.h"
#include "online/library/download_form.h"
#include "online/library/online_hub.h"
#include "online/online_settings.h"
#include "online/publish/publish_command.h"
#include "online/search/online_search_command.h"
#include "platform/db/field.h"
#include "sql/table.h"
#include "tests/app/support/program_fixture.h"
#include "tests/app/support/system_database.h"
#include "tests/collection/support/template_text.h"
#include "tests/online/support/fake_service_process.h"

namespace koralind::app::testing {
namespace {

using collection::testing::Base64;
using online::testing::EventsOf;
using online::testing::TFakeServiceProcess;

constexpr const char* kTid = "koralind-stamps";
constexpr const char* kPrompt = "Internet Connection Required";

class OnlineHubWiringTest : public ProgramTest {
protected:
    // The program on the fake service, whose line protocol answers with scenario.
    void StartProgram(const QJsonArray& scenario = {}) {
        WriteServiceFile("client/reqver.txt", "120");
        WriteCatalogues();
        service_ = std::make_unique<TFakeServiceProcess>(Root(), scenario);
        PublishCatalogues();
        Seed();
        std::filesystem::create_directories(std::filesystem::path(SettingsFile()).parent_path());
        std::ofstream(SettingsFile()) << "[Online]\nOnlineServiceHost=127.0.0.1\nHttpPort="
                                      << service_->HttpPort()
                                      << "\nLinePort=" << service_->LinePort()
                                      << "\nTimeOutSeconds=30\n";
        Start();
        messages_.Messages.clear();
        // The connection prompt says OK unless a test answers it; other windows are cancelled.
        answers_["frmConnectionRequired"] = [](QDialog&) { return int(QDialog::Accepted); };
        dialogs_ = [this](QDialog& dialog) {
            shown_.push_back(dialog.windowTitle().toStdString());
            const auto answer = answers_.find(dialog.objectName().toStdString());
            return answer == answers_.end() ? int(QDialog::Rejected) : answer->second(dialog);
        };
    }

    QString Root() const { return QString::fromStdString(service_folder_.Path()); }
    void WriteServiceFile(const QString& path, const QByteArray& bytes) {
        const QString file = Root() + "/" + path;
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // The catalogues of the stamps template, one entry each, whose file the service serves; "@"
    // stands for the service's port.
    void WriteCatalogues() {
        const auto entry = [](const char* element, const char* title, const char* file) {
            return std::string("<") + element + " " + title + " Files='http://127.0.0.1:@/files/" +
                   file + "'/>";
        };
        // Without an open collection the template catalogue is asked with an empty template id.
        catalogues_ = {
            {"client/client_link/8.xml",
             "<XML><SearchResults><Vesks>" + entry("Vesk", "LongName='Coins'", "coins.vsk") +
                 "</Vesks></SearchResults></XML>"},
            {"client/client_link/8-koralind-stamps.xml",
             "<XML><SearchResults><Vesks>" + entry("Vesk", "LongName='Coins'", "coins.vsk") +
                 "</Vesks></SearchResults></XML>"},
            {"client/client_link/7-koralind-stamps.xml",
             "<XML><SearchResults><Reports>" +
                 entry("Report", "Title='Plate Report'", "plates.kvp") +
                 "</Reports></SearchResults></XML>"},
            {"client/client_link/9-koralind-stamps.xml",
             "<XML><SearchResults><AddIns>" + entry("AddIn", "Title='Tool'", "tool.kva") +
                 "</AddIns></SearchResults></XML>"}};
        WriteServiceFile("files/coins.vsk",
                         "<Vesk Name='Coins' UID='koralind-coins' AuthorName='Ann' Icon=''>"
                         "<Collection Name='Coins' MainTable='Coins'/></Vesk>");
        WriteServiceFile("files/plates.kvp",
                         QByteArray::fromStdString("<XML><Report Name='" + Base64("Plate Report") +
                                                   "' Script='" + Base64("<html></html>") +
                                                   "'/></XML>"));
    }
    // The service's port is known once it runs: the catalogues name it in their addresses.
    void PublishCatalogues() {
        for (const auto& [path, text] : catalogues_) {
            std::string withPort = text;
            withPort.replace(withPort.find('@'), 1, std::to_string(service_->HttpPort()));
            WriteServiceFile(QString::fromStdString(path), QByteArray::fromStdString(withPort));
        }
    }

    std::int32_t OpenOnlineCollection(bool onlineEnabled = true) {
        const std::int32_t cid = AddCollection(kTid, "My Stamps");
        Exec(std::string("update collections set onlineenabled=") +
             (onlineEnabled ? "true" : "false"));
        Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid));
        return cid;
    }
    void ShareOnline() { Window().ActionList1->Find("actShareOnline")->trigger(); }

    // Loads the form's catalogue, ticks its entries, downloads them and closes the form as Done.
    static int DownloadEverything(QDialog& dialog) {
        auto& form = dynamic_cast<online::TDownloadForm&>(dialog);
        form.LoadCatalogue();
        for (int row = 0; row < form.lstEntries->count(); ++row)
            form.lstEntries->item(row)->setCheckState(Qt::Checked);
        form.DownloadSelected();
        form.btnDone->click();
        return form.result();
    }

    engine::test::ScratchFolder service_folder_;
    std::unique_ptr<TFakeServiceProcess> service_;
    std::vector<std::pair<std::string, std::string>> catalogues_;
    std::map<std::string, std::function<int(QDialog&)>> answers_;
    std::vector<std::string> shown_;
};

TEST_F(OnlineHubWiringTest, TheHubComesUpForAnOnlineEnabledOpenCollectionAfterThePrompt) {
    StartProgram();
    const std::string notEnabled = online::NotOnlineEnabledMessage(
        online::TOnlineSettings{.OnlineServiceHost = "127.0.0.1"});

    ShareOnline();  // no collection open
    OpenOnlineCollection(false);
    ShareOnline();
    EXPECT_EQ(messages_.Messages, (std::vector<std::string>{notEnabled, notEnabled}));
    EXPECT_EQ(shown_, std::vector<std::string>{});

    messages_.Messages.clear();
    Exec("update collections set onlineenabled=true");
    Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(Window().Collection.CID));
    answers_["frmConnectionRequired"] = [](QDialog&) { return int(QDialog::Rejected); };
    ShareOnline();
    EXPECT_EQ(shown_, std::vector<std::string>{kPrompt});
    answers_.erase("frmConnectionRequired");
    answers_["frmConnectionRequired"] = [](QDialog&) { return int(QDialog::Accepted); };
    answers_["frmOnlineOptions"] = [](QDialog& hub) {
        test::SaveScreenshot(hub, "app_online_hub");
        return int(QDialog::Accepted);
    };
    ShareOnline();
    EXPECT_EQ(shown_, (std::vector<std::string>{kPrompt, kPrompt, "Koralind Online"}));

    // Closing the collection leaves its flag behind; the hub still needs an open collection.
    shown_.clear();
    Groups().Collections->CloseCollection();
    ShareOnline();
    EXPECT_EQ(messages_.Messages, std::vector<std::string>{notEnabled});
    EXPECT_EQ(shown_, std::vector<std::string>{});
}

// Each download button of the hub opens its form for the open collection's template (after the
// prompt), and what the forms download lands in the program's database.
TEST_F(OnlineHubWiringTest, TheHubsDownloadButtonsOpenTheLibraryForms) {
    StartProgram();
    messages_.Answer = true;  // install the report package that carries a script
    const std::int32_t cid = OpenOnlineCollection();
    answers_["frmOnlineOptions"] = [](QDialog& dialog) {
        auto& hub = dynamic_cast<online::TfrmOnlineOptions&>(dialog);
        hub.btnDLTemplates->click();
        hub.btnDLReports->click();
        return int(QDialog::Accepted);
    };
    answers_["frmDLTemplates"] = DownloadEverything;
    std::string reportsCaption;
    answers_["frmDLReports"] = [&reportsCaption](QDialog& dialog) {
        reportsCaption = dialog.windowTitle().toStdString();
        return DownloadEverything(dialog);
    };
    ShareOnline();
    EXPECT_EQ(shown_, (std::vector<std::string>{kPrompt, "Koralind Online", kPrompt,
                                                "Download Templates", kPrompt,
                                                "Download Reports for koralind-stamps"}));
    // The report package's script asked before it went in.
    EXPECT_EQ(messages_.Messages.size(), 1u) << ::testing::PrintToString(messages_.Messages);
    EXPECT_EQ(Select("select tid from templates where tid='koralind-coins'"), "koralind-coins\n");
    EXPECT_EQ(Select("select cid, name, isview from reports where name='Plate Report'"),
              std::to_string(cid) + "|Plate Report|True\n");
}

// Without a service in the settings every online command says so, in the same words, and opens
// nothing (the library downloads used to fetch "http:///client/reqver.txt" and open an empty form).
TEST_F(OnlineHubWiringTest, EveryOnlineCommandWithoutAServiceSaysSoAndOpensNothing) {
    Seed();
    Start();
    const std::int32_t cid = AddCollection(kTid, "My Stamps");
    Exec("update collections set onlineenabled=true");
    Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid));
    std::vector<std::string> shown;
    dialogs_ = [&](QDialog& dialog) {
        shown.push_back(dialog.windowTitle().toStdString());
        return int(QDialog::Accepted);
    };
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"Download Templates", [this] { Groups().Online->DownloadTemplates(); }},
        {"Download AddIns", [this] { Groups().Online->DownloadAddIns(); }},
        {"Download Reports", [this] { Groups().Online->DownloadReports(); }},
        {"Share Online", [this] { Window().ActionList1->Find("actShareOnline")->trigger(); }},
        {"Search Online", [this] { Window().ActionList1->Find("actSearchOnline")->trigger(); }},
    };
    for (const auto& [name, run] : commands) {
        SCOPED_TRACE(name);
        messages_.Messages.clear();
        run();
        EXPECT_EQ(messages_.Messages, std::vector<std::string>{online::kNoServiceMessage});
        EXPECT_EQ(shown, std::vector<std::string>{});
    }
}

// The main window's "Download Reports" and the add-in manager's download: the checks first, then
// their forms.
TEST_F(OnlineHubWiringTest, DownloadReportsNeedsAnOpenCollectionAndThePrompt) {
    StartProgram();
    Groups().Online->DownloadReports();
    EXPECT_EQ(messages_.Messages.size(), 1u);  // how to open a collection
    EXPECT_EQ(shown_, std::vector<std::string>{});

    OpenOnlineCollection(false);  // online or not, reports download
    answers_["frmConnectionRequired"] = [](QDialog&) { return int(QDialog::Rejected); };
    Groups().Online->DownloadReports();
    EXPECT_EQ(shown_, std::vector<std::string>{kPrompt});

    answers_["frmConnectionRequired"] = [](QDialog&) { return int(QDialog::Accepted); };
    Groups().Online->DownloadReports();
    Groups().Online->DownloadAddIns();
    EXPECT_EQ(shown_, (std::vector<std::string>{kPrompt, kPrompt,
                                                "Download Reports for koralind-stamps",
                                                "Download AddIns"}));
}

TEST_F(OnlineHubWiringTest, TheTemplateManagersDownloadTemplatesFillsItsList) {
    StartProgram();
    TfrmTemplateMan manager(Window(), *Groups().Collections, Groups());
    manager.FillTemplates();
    const int before = manager.lvTemplates->count();
    auto* download = manager.findChild<QPushButton*>("btnDownloadTemplates");
    ASSERT_NE(download, nullptr);

    answers_["frmConnectionRequired"] = [](QDialog&) { return int(QDialog::Rejected); };
    download->click();
    EXPECT_EQ(shown_, std::vector<std::string>{kPrompt});

    answers_["frmConnectionRequired"] = [](QDialog&) { return int(QDialog::Accepted); };
    answers_["frmDLTemplates"] = DownloadEverything;
    download->click();
    EXPECT_EQ(shown_, (std::vector<std::string>{kPrompt, kPrompt, "Download Templates"}));
    EXPECT_EQ(manager.lvTemplates->count(), before + 1);
    EXPECT_EQ(messages_.Messages, std::vector<std::string>{});
}

// "Publish Current Collection" sends the open collection's deletions and marked records with the
// account of the settings form; what the service took loses its mark, in the table and in the
// main window's record.
TEST_F(OnlineHubWiringTest, PublishingFromTheHubClearsTheMarksOfWhatTheServiceTook) {
    StartProgram({QJsonObject{{"reply", "+OK"}}, QJsonObject{{"reply", "+OK"}},
                  QJsonObject{{"reply", "-RECORDTOOLARGE"}}});
    const std::int32_t cid = OpenOnlineCollection();
    const std::string id = std::to_string(cid);
    for (const char* title : {"Penny Black", "Basel Dove"}) {
        Exec("insert into Stamps (CID, Title, kvModifiedSincePublish) values (" + id + ", '" +
             title + "', true)");
    }
    Exec("insert into Stamps (CID, Title, kvModifiedSincePublish) values (" + id +
         ", 'Inverted Jenny', false)");
    Exec("insert into deleted (cid, itemid) values (" + id + ", 77)");
    Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid));
    Window().tbl->First();
    ASSERT_EQ(Window().tbl->FieldByName("Title").AsString(), "Penny Black");

    answers_["frmOnlineOptions"] = [&](QDialog& dialog) {
        auto& hub = dynamic_cast<online::TfrmOnlineOptions&>(dialog);
        Window().frmOptions->edUserid->setText(QString());
        hub.btnPublish->click();  // no user id: nothing goes
        Window().frmOptions->edUserid->setText("collector");
        Window().frmOptions->edPassword->setText("pw");
        hub.btnPublish->click();
        return int(QDialog::Accepted);
    };
    ShareOnline();

    EXPECT_EQ(messages_.Messages, std::vector<std::string>{online::kNoUserIdMessage});
    EXPECT_FALSE(Groups().Online->Publishing());
    EXPECT_TRUE(Window().isEnabled());
    EXPECT_EQ(Select("select Title from Stamps where kvModifiedSincePublish=true"),
              "Basel Dove\n");
    EXPECT_EQ(Select("select itemid from deleted where cid=" + id), "");
    EXPECT_FALSE(Window().tbl->FieldByName("kvModifiedSincePublish").AsBoolean());

    const std::vector<QJsonObject> requests = EventsOf(service_->Stop(), "line-request");
    ASSERT_EQ(requests.size(), 3u);
    for (const QJsonObject& request : requests) {
        EXPECT_TRUE(request.value("request").toString().startsWith(
            "userid=collector&password=pw&tid=koralind-stamps&itemid="))
            << request.value("request").toString().toStdString();
    }
}

}  // namespace
}  // namespace koralind::app::testing
