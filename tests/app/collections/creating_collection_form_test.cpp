// The busy window of opening and creating a collection is on the screen, with its whole text,
// before the work it stands for begins.

#include "app/collections/creating_collection_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWindow>

#include "tests/collection/support/qt_application.h"

namespace koralind::app {
namespace {

TEST(CreatingCollectionFormTest, IsOnTheScreenWithItsTextWhenMade) {
    collection::testing::EnsureApplication();
    QWidget owner;
    owner.resize(700, 500);
    owner.show();
    const std::string text = "Opening Collection A Collection With A Rather Long Name Indeed...";
    const TfrmCreatingCollection busy(&owner, "Opening Collection", text);
    EXPECT_TRUE(busy.isVisible());
    ASSERT_NE(busy.windowHandle(), nullptr);
    EXPECT_TRUE(busy.windowHandle()->isExposed());
    EXPECT_EQ(busy.windowTitle(), QStringLiteral("Opening Collection"));
    EXPECT_EQ(busy.Label1->text().toStdString(), text);
    EXPECT_GE(busy.Label1->width(), busy.Label1->fontMetrics().horizontalAdvance(busy.Label1->text()));
}

}  // namespace
}  // namespace koralind::app
