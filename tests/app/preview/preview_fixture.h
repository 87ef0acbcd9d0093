#pragma once

// The program with a stamps collection open whose records carry pictures and whose reports the
// test writes.

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QTextDocument>
#include <string>

#include "app/collections/collections_controller.h"
#include "app/preview/preview_controller.h"
#include "app/shell/report_viewer.h"
#include "app/shell/main_window.h"
#include "platform/db/field.h"
#include "sql/table.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {

// A JPEG picture of one colour.
inline QByteArray JpegPicture(QColor colour, int width = 320, int height = 200) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

class PreviewTest : public ProgramTest {
protected:
    // Starts the program with a stamps collection of the given titles, the sample report removed.
    void StartWithStamps(const std::vector<std::string>& titles,
                         const std::vector<std::string>& arguments = {}) {
        Seed();
        Start(arguments);
        cid_ = AddCollection("koralind-stamps", "Stamps");
        Exec("delete from reports where cid=" + std::to_string(cid_));
        for (const std::string& title : titles) {
            Exec("insert into Stamps (CID, Title) values (" + std::to_string(cid_) + ", '" + title +
                 "')");
        }
    }
    void OpenStamps() {
        OpenCollection(cid_);
        messages_.Messages.clear();
    }

    // A report of the stamps collection; answers its ReportID.
    std::int32_t AddReport(const std::string& name, const std::string& language,
                           const std::string& text, bool view = true, bool isDefault = false) {
        sql::TOSTRELTable& reports = *Window().rpts;
        const std::string filter = reports.Filter();
        reports.SetFilter("");
        reports.Append();
        reports.FieldByName("CID").SetAsInteger(cid_);
        reports.FieldByName("Name").SetAsString(name);
        reports.FieldByName("ScriptLanguage").SetAsString(language);
        reports.FieldByName("Report").SetAsString(text);
        reports.FieldByName("isView").SetAsBoolean(view);
        reports.FieldByName("DefaultPreview").SetAsBoolean(isDefault);
        reports.Post();
        const std::int32_t id = reports.FieldByName("ReportID").AsInteger();
        reports.SetFilter(filter);
        return id;
    }

    // The current record's picture.
    void SetPicture(const QByteArray& jpeg) {
        sql::TOSTRELTable& records = *Window().tbl;
        records.Edit();
        records.FieldByName("Picture").SetAsString(jpeg.toStdString());
        records.Post();
    }

    TReportViewer& Viewer() { return static_cast<TReportViewer&>(*Window().wb); }
    TPreviewController& Preview() { return *Groups().Preview; }
    std::string Html() const {
        std::string html;
        for (const std::string& line : const_cast<PreviewTest*>(this)->Groups().Preview->PreviewHTML)
            html += line + "\n";
        return html;
    }
    // The picture the shown page loaded for a source; a null image when it has none.
    QImage ShownPicture(const std::string& source) {
        const QVariant resource = Viewer().document()->resource(
            QTextDocument::ImageResource, QUrl(QString::fromStdString(source)));
        if (resource.userType() == QMetaType::QImage) return resource.value<QImage>();
        if (resource.userType() == QMetaType::QPixmap) return resource.value<QPixmap>().toImage();
        return QImage::fromData(resource.toByteArray());
    }

    std::int32_t cid_ = -1;
};

}  // namespace koralind::app::testing
