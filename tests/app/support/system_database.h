#pragma once

// A database "Koralind" with the system tables in a scratch folder, SQL on it, and windows
// rendered to PNG files for review.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QWidget>
#include <string>

#include "collection/install/database_access.h"
#include "collection/install/system_tables.h"
#include "sql/database.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "tests/collection/support/qt_application.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::app::test {

// The widget as rendered offscreen, in name.png of the screenshots folder.
inline void SaveScreenshot(QWidget& widget, const std::string& name) {
    QDir().mkpath(QStringLiteral(KORALIND_SCREENSHOT_DIR));
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image);
    EXPECT_TRUE(image.save(QStringLiteral(KORALIND_SCREENSHOT_DIR "/") +
                           QString::fromStdString(name) + ".png"));
}

class SystemDatabaseTest : public ::testing::Test {
protected:
    SystemDatabaseTest() {
        collection::testing::EnsureApplication();
        database_ = new sql::TOSTRELDatabase(&sql::Session());
        database_->SetDatabaseName("Koralind");
        database_->SetDirectory(folder_.Path());
        sql::Session().SetPrivateDir(folder_.Path());
        collection::CreateSystemTables(*database_);
    }
    ~SystemDatabaseTest() override { sql::FreeSessions(); }

    void Exec(const std::string& text) { collection::NewQuery(*database_, text)->ExecSQL(); }

    engine::test::ScratchFolder folder_;
    sql::TOSTRELDatabase* database_ = nullptr;
};

}  // namespace koralind::app::test
