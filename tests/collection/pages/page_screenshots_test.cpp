// The edit pages of both samples shown in a window: every field lies inside its group, no two
// overlap, labels sit above their controls; and each page is rendered into a PNG file under the
// build tree for a person to look at.

#include <gtest/gtest.h>

#include <QMenu>

#include "collection/controls/common/html_label.h"
#include "tests/collection/pages/pages_fixture.h"

namespace koralind::collection {
namespace {

class PageScreenshotsTest : public testing::PagesTest {
protected:
    // The room each visible label with text and each field control of group takes. A label's
    // last two pixels lie under the top of its control (its descent, below the letters).
    static std::vector<std::pair<QWidget*, QRect>> Fields(TGroupPanel& group) {
        std::vector<std::pair<QWidget*, QRect>> fields;
        for (QObject* child : group.children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget == nullptr || ControlOf(widget) == nullptr || widget->isHidden()) continue;
            QRect room = widget->geometry();
            if (auto* label = qobject_cast<THTMLabel*>(widget)) {
                if (label->PlainText().isEmpty()) continue;
                room.adjust(0, 0, 0, -2);
            }
            fields.emplace_back(widget, room);
        }
        return fields;
    }

    void ExpectTidy(TGroupPanel& group) {
        SCOPED_TRACE(group.Name());
        const QRect inside = group.contentsRect().adjusted(0, TGroupPanel::kCaptionHeight, 0, 0);
        const auto fields = Fields(group);
        const auto name = [](QWidget* widget) {
            auto* label = qobject_cast<THTMLabel*>(widget);
            return (label != nullptr ? label->PlainText() : widget->objectName()).toStdString();
        };
        for (const auto& [field, room] : fields) {
            // Not squeezed below what it needs to show itself (a radio group all its choices).
            EXPECT_GE(field->height(), field->minimumSizeHint().height()) << name(field);
            EXPECT_TRUE(inside.contains(room)) << name(field) << " at " << room.top() << "+"
                                               << room.height() << " in " << inside.bottom();
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            for (std::size_t j = i + 1; j < fields.size(); ++j) {
                EXPECT_FALSE(fields[i].second.intersects(fields[j].second))
                    << name(fields[i].first) << " / " << name(fields[j].first);
            }
        }
    }

    void RenderEveryPage(const std::string& sample) {
        Show();
        TGSPages* pages = engine->PageControl();
        for (std::size_t i = 0; i < pages->PageCount(); ++i) {
            pages->SetActivePageIndex(static_cast<int>(i));
            QApplication::sendPostedEvents();
            QApplication::processEvents();
            for (TGroupPanel* group :
                 pages->Pages(static_cast<int>(i))->findChildren<TGroupPanel*>()) {
                ExpectTidy(*group);
            }
            EXPECT_TRUE(SaveScreenshot(
                window, "edit_page_" + sample + "_" + pages->Pages(static_cast<int>(i))->Name()));
        }
    }
};

TEST_F(PageScreenshotsTest, Stamps) {
    OpenSample("stamps.vsk",
               "INSERT INTO Stamps (CID, Title, Country, Year, FaceValue, Condition, Notes, "
               "CatalogueLink) VALUES (1, 'Penny Black', 'Great Britain', 1840, 0.01, 'Used', "
               "'Plate 1a, four margins.', 'https://example.org/penny-black')");
    Build();
    RenderEveryPage("stamps");
}

TEST_F(PageScreenshotsTest, TradingCards) {
    OpenSample("trading_cards.vsk",
               "INSERT INTO TradingCards (CID, Player, Team, Sport, CardYear, Rookie, Graded, "
               "Grade) VALUES (1, 'Mickey Mantle', 'New York Yankees', 'Baseball', 1952, True, "
               "True, 8)");
    Build();
    RenderEveryPage("trading_cards");
}

TEST_F(PageScreenshotsTest, AResizedWindowReflowsItsColumns) {
    OpenSample("stamps.vsk", "INSERT INTO Stamps (CID, Title) VALUES (1, 'A')");
    Build();
    Show();
    auto* group = Find<TGroupPanel>("grpStamp");
    auto* faceValue = Find<TCollectionMoneyEdit>("FaceValue");
    const int width = group->width();
    EXPECT_EQ(faceValue->Left(), 16 + (width / 2 - 12));
    EXPECT_EQ(faceValue->Width(), width / 2 - 12);
    window.resize(1000, 640);
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    ASSERT_GT(group->width(), width);
    EXPECT_EQ(faceValue->Left(), 16 + (group->width() / 2 - 12));
    EXPECT_EQ(Find<TCollectionEdit>("Title")->Left(), 4);
}

}  // namespace
}  // namespace koralind::collection
