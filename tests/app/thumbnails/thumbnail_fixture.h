#pragma once

// The program with a stamps collection open whose records carry pictures, and what the thumbnail
// tests look at: the view's items, the cache columns and the item table's files.

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/collections/collections_controller.h"
#include "app/shell/main_window.h"
#include "app/thumbnails/thumbnail_items.h"
#include "app/thumbnails/thumbnails_controller.h"
#include "collection/controls/picture/jpeg_codec.h"
#include "platform/db/field.h"
#include "sql/table.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {

// A JPEG of the given size: a colour with a darker band, so that scaling shows.
inline QByteArray PictureJpeg(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(0, height / 3, width, height / 3, colour.darker(200));
    painter.end();
    return collection::EncodeJpeg(image);
}

class ThumbnailTest : public ProgramTest {
protected:
    ThumbnailTest() {
        Seed();
        Start();
        cid_ = AddCollection("koralind-stamps", "My Stamps");
        Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid_));
        messages_.Messages.clear();
    }

    TForm1& Form() { return Window(); }
    TThumbnailsController& Thumbnails() { return *Groups().Thumbnails; }

    // Appends a record through ftbl (no data-aware control sees it); no picture for nullopt.
    std::int32_t AddRecord(const std::string& title, const std::optional<QByteArray>& picture) {
        sql::TOSTRELTable& table = *Form().ftbl;
        table.Append();
        table.FieldByName("CID").SetAsInteger(cid_);
        table.FieldByName("Title").SetAsString(title);
        if (picture) table.FieldByName("Picture").SetAsString(picture->toStdString());
        table.Post();
        const std::int32_t id = table.FieldByName("ITEMID").AsInteger();
        Form().tbl->Refresh();
        return id;
    }

    // Sets or clears a record's columns through ftbl.
    void SetColumn(std::int32_t itemId, const std::string& column,
                   const std::optional<std::string>& value) {
        sql::TOSTRELTable& table = *Form().ftbl;
        ASSERT_TRUE(table.Locate("ITEMID", platform::Variant(itemId), {}));
        table.Edit();
        if (value) {
            table.FieldByName(column).SetAsString(*value);
        } else {
            table.FieldByName(column).Clear();
        }
        table.Post();
    }

    void ShowAndBuild() {
        Form().ShowThumbnailView();
        Thumbnails().RefreshThumbnails();
    }

    // The size text each record's cache was made at, by title ("" when none).
    std::map<std::string, std::string> CacheSizes() {
        std::map<std::string, std::string> sizes;
        for (const std::string& line :
             Lines(Select("select Title, CachePreviewSize from Stamps"))) {
            const std::size_t bar = line.find('|');
            sizes[line.substr(0, bar)] = line.substr(bar + 1);
        }
        return sizes;
    }

    // The view as caption -> image index, in order.
    std::vector<std::pair<std::string, int>> Items() {
        std::vector<std::pair<std::string, int>> items;
        for (int row = 0; row < Form().lvstamps->count(); ++row) {
            const QListWidgetItem& item = *Form().lvstamps->item(row);
            items.emplace_back(item.text().toStdString(), ImageIndexOf(item));
        }
        return items;
    }

    // A digest of every file of the item table.
    std::map<std::string, QByteArray> TableFiles() {
        std::map<std::string, QByteArray> files;
        for (const auto& entry : std::filesystem::directory_iterator(AppPath() + "data")) {
            if (entry.path().stem() != "Stamps") continue;
            QFile file(QString::fromStdString(entry.path().string()));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            files[entry.path().filename().string()] =
                QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        }
        return files;
    }

    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return lines;
    }

    std::int32_t cid_ = -1;
};

}  // namespace koralind::app::testing
