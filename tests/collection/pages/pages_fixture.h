#pragma once

// A collection made from a sample template (or a template text of a test's own) with its item
// table open on a record, and an engine ready to build its edit pages into a window.

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <memory>
#include <string>

#include "collection/install/install_resources.h"
#include "collection/pages/koralind.h"
#include "collection/template/template_document.h"
#include "collection/template/template_reader.h"
#include "platform/db/data_source.h"
#include "script/scripter/scripter.h"
#include "tests/collection/install/install_fixture.h"
#include "tests/collection/support/script_support.h"
#include "tests/collection/support/template_text.h"

namespace koralind::collection::testing {

inline const TSampleTemplate& Sample(const std::string& fileName) {
    static const std::vector<TSampleTemplate> samples = SampleTemplates();
    for (const TSampleTemplate& sample : samples) {
        if (sample.FileName == fileName) return sample;
    }
    throw std::runtime_error("no sample " + fileName);
}

class PagesTest : public InstallTest {
protected:
    PagesTest() {
        RegisterScripting();
        engine->SetConnection(database_);
        engine->SetDataSource(&source);
        window.resize(800, 640);
    }
    ~PagesTest() override {
        engine->CloseCollection();
        source.SetDataSet(nullptr);
    }

    // The template installed, a collection made from it, insert run and its item table open.
    void OpenCollection(const std::string& xml, const std::string& insert) {
        engine->Settemplatestring(xml);
        engine->InstallTemplate();
        engine->Settemplatestring({});
        const TTemplateDocument document = TTemplateDocument::Parse(xml);
        tcmVesk header(nullptr);
        ReadHeader(document.Header(), TTemplateReader::Install, header);
        cid = engine->CreateCollection(header.UID, "Mine");
        if (!insert.empty()) Exec(insert);
        table = OpenTable(document.Elements("Table").at(0).RequiredText("Name"));
        source.SetDataSet(table.get());
        engine->SetCollection(cid);
        engine->SetUseDatabase(true);
    }
    void OpenSample(const std::string& fileName, const std::string& insert) {
        OpenCollection(Sample(fileName).Xml, insert);
    }
    void Build() { engine->BuildPages(window); }
    // Shows the window so that layouts and resizes run as on a screen.
    void Show() {
        window.show();
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }

    template <typename C>
    C* Find(const std::string& name) const {
        return window.findChild<C*>(QString::fromStdString(name));
    }
    platform::Variant ScriptVar(const std::string& name) const {
        return engine->FieldScripter()->ScriptVar(name);
    }

    static bool SaveScreenshot(QWidget& widget, const std::string& name) {
        QDir().mkpath(QStringLiteral(KORALIND_SCREENSHOT_DIR));
        QImage image(widget.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        widget.render(&image);
        return image.save(QStringLiteral(KORALIND_SCREENSHOT_DIR "/") +
                          QString::fromStdString(name) + ".png");
    }

    platform::db::TDataSource source{nullptr};
    std::unique_ptr<sql::TOSTRELTable> table;
    std::int32_t cid = -1;
    // The form that owns the engine, and the window the pages go into.
    platform::TComponent owner{nullptr};
    TKoralind* engine = new TKoralind(&owner);
    QWidget window;
};

// A template of one collection "Items" over table Items (Title, Notes, Year, Kind), with the
// collection's inner XML (buttons, pages), a script and lists of its own.
inline std::string SmallTemplate(const std::string& collection, const std::string& script = {},
                                 const std::string& extra = {}) {
    return "<Vesk Name=\"Small\" UID=\"small\" MainCollection=\"Items\" Icon=\"\" Script=\"" +
           Base64(script) + "\"><Collection Name=\"Items\" MainTable=\"Items\">" + collection +
           "</Collection><Table Name=\"Items\"><Field Name=\"Title\" Type=\"Text\" Length=\"40\"/>"
           "<Field Name=\"Notes\" Type=\"Memo\" Length=\"0\"/>"
           "<Field Name=\"Year\" Type=\"Integer\" Length=\"0\"/>"
           "<Field Name=\"Kind\" Type=\"Text\" Length=\"20\"/></Table>"
           "<List Name=\"Kinds\"><Item Value=\"Coin\"/><Item Value=\"Bill\"/>"
           "<Item Value=\"Medal\"/></List>" +
           extra + "</Vesk>";
}

// One page "pg" with one group "grp" of columns holding edits.
inline std::string OneGroup(const std::string& edits, int columns = 2, int height = 250) {
    return "<Page Name=\"pg\" Caption=\"" + Base64("Page") + "\"><Group Name=\"grp\" Caption=\"" +
           Base64("Group") + "\" Height=\"" + std::to_string(height) + "\" Columns=\"" +
           std::to_string(columns) + "\">" + edits + "</Group></Page>";
}

}  // namespace koralind::collection::testing
