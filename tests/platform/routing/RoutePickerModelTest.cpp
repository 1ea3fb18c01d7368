// The route menu's rows as a network full of displays makes them: the order
// people read, the filter, type-ahead, and rows that come and go without the
// row the person is on moving away under them.
#include "tests/platform/support/RoutingFakes.h"

#include "platform/desktop/routing/PlayerRouter.h"
#include "platform/desktop/routing/RetiredSessions.h"
#include "platform/desktop/routing/RoutePickerModel.h"

#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace desktop;
using namespace desktop::airplay;
using namespace desktop::fakes;

namespace {

// Puts a real router over fake playback and a fake directory, with the model reading from that
// router. The model starts without a router, so each test calls setRouter first, then feeds the
// directory and reads the rows back. The session factory returns null: these tests list rows and
// never start a session.
class RoutePickerModelTest : public testing::Test {
protected:
    RoutePickerModelTest()
        : router(playback, directory, retired, [](const SessionRequest&) -> std::unique_ptr<ReceiverSession> {
              return nullptr;
          })
    {
        router.setAllowsExternalPlayback(true);
    }

    static AirPlayReceiver receiver(const QString& name, PairingMethod pairing = PairingMethod::None)
    {
        AirPlayReceiver made = receiverNamed(name);
        made.capabilities.pairing = pairing;
        return made;
    }

    // The names given replace the whole set of displays, so one left out of the next call counts
    // as gone, and an empty list means none are there.
    void announce(const QStringList& names)
    {
        QList<AirPlayReceiver> receivers;
        for (const QString& name : names) {
            receivers.append(receiver(name));
        }
        directory.set(receivers);
    }

    // Read through data() as a view would, with the row for this computer and any message row
    // included, so a position in this list is also a model row.
    QStringList names() const
    {
        QStringList listed;
        for (int row = 0; row < model.rowCount(); ++row) {
            listed.append(model.data(model.index(row), RoutePickerModel::NameRole).toString());
        }
        return listed;
    }

    // The order matters: the router is built from the three members above it, and the model is
    // given a pointer to the router. Destruction runs the other way, so the model goes first and
    // the router goes before what it was built from.
    FakePlayback playback;
    FakeDirectory directory;
    RetiredSessions retired;
    PlayerRouter router;
    RoutePickerModel model;
};

TEST_F(RoutePickerModelTest, DisplaysAreInReadingOrderNumbersByValueThoseThatCannotPlayLast)
{
    model.setRouter(&router);
    // Comparing plain character codes would put "TV 10" before "TV 2", "tv 1" after both and
    // "Étage" last. Attic would come first by name, but its access-controlled pairing sends it to
    // the end.
    directory.set({receiver(QStringLiteral("TV 10")), receiver(QStringLiteral("TV 2")),
                   receiver(QStringLiteral("Attic"), PairingMethod::AccessControlled),
                   receiver(QStringLiteral("tv 1")), receiver(QStringLiteral("Kitchen")),
                   receiver(QStringLiteral("\u00C9tage"))});
    EXPECT_EQ(names(), (QStringList{QStringLiteral("This computer"), QStringLiteral("\u00C9tage"),
                                    QStringLiteral("Kitchen"), QStringLiteral("tv 1"), QStringLiteral("TV 2"),
                                    QStringLiteral("TV 10"), QStringLiteral("Attic")}));
    EXPECT_FALSE(model.data(model.index(6), RoutePickerModel::AvailableRole).toBool());
    EXPECT_TRUE(model.data(model.index(1), RoutePickerModel::SectionStartRole).toBool())
        << "the displays apart from this computer";
}

TEST_F(RoutePickerModelTest, DisplaysComingAndGoingMoveNoOtherRowAndNeverResetTheList)
{
    model.setRouter(&router);
    announce({QStringLiteral("TV 1"), QStringLiteral("TV 2"), QStringLiteral("TV 10"), QStringLiteral("Kitchen")});
    // The spies start after the first announcement, so they count only the changes that follow.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // The row the person is on, wherever it goes.
    const QPersistentModelIndex onTen(model.index(names().indexOf(QStringLiteral("TV 10"))));

    announce({QStringLiteral("TV 1"), QStringLiteral("TV 2"), QStringLiteral("TV 3"), QStringLiteral("TV 10"),
              QStringLiteral("Kitchen")});
    EXPECT_EQ(inserted.count(), 1);
    // Argument 1 of rowsInserted is the first new row. With Kitchen, TV 1 and TV 2 sorted below
    // this computer, TV 3 goes in at row 4.
    EXPECT_EQ(inserted.takeFirst().at(1).toInt(), names().indexOf(QStringLiteral("TV 3")));
    announce({QStringLiteral("TV 1"), QStringLiteral("TV 3"), QStringLiteral("TV 10")});
    // Kitchen at row 1 and TV 2 at row 3 are not neighbours, so they go in two separate removals.
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(resets.count(), 0);
    // A reset, or removing and re-adding the row, would invalidate this index. It follows TV 10
    // from row 4 to 5 and then to 3.
    ASSERT_TRUE(onTen.isValid());
    EXPECT_EQ(onTen.data(RoutePickerModel::NameRole).toString(), QStringLiteral("TV 10"));

    // The last one going: the row that says none is there, with what brings them.
    announce({});
    EXPECT_EQ(names(), (QStringList{QStringLiteral("This computer"), QStringLiteral("No AirPlay displays found")}));
    EXPECT_FALSE(model.data(model.index(1), RoutePickerModel::DetailRole).toString().isEmpty());
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(RoutePickerModelTest, TheFilterNarrowsTheDisplaysAndKeepsThisComputer)
{
    model.setRouter(&router);
    announce({QStringLiteral("Kitchen"), QStringLiteral("Kids' room"), QStringLiteral("TV 4"),
              QStringLiteral("Back kitchen")});
    // The cases run in turn on one model, so each filter replaces the one before and the empty one
    // brings every display back. Matching ignores case and looks inside names: "kit" finds "Back
    // kitchen".
    const struct {
        const char* filter;
        QStringList rows;
    } cases[] = {
        {"kit", {QStringLiteral("This computer"), QStringLiteral("Back kitchen"), QStringLiteral("Kitchen")}},
        {"KI", {QStringLiteral("This computer"), QStringLiteral("Back kitchen"), QStringLiteral("Kids' room"),
                QStringLiteral("Kitchen")}},
        {"loft", {QStringLiteral("This computer"), QStringLiteral("No display named \u201Cloft\u201D")}},
        {"", {QStringLiteral("This computer"), QStringLiteral("Back kitchen"), QStringLiteral("Kids' room"),
              QStringLiteral("Kitchen"), QStringLiteral("TV 4")}},
    };
    for (const auto& testCase : cases) {
        model.setFilter(QString::fromUtf8(testCase.filter));
        EXPECT_EQ(names(), testCase.rows) << testCase.filter;
        EXPECT_EQ(model.receiverCount(), 4) << "the filter hides displays, it does not lose them";
    }
}

TEST_F(RoutePickerModelTest, TypeAheadFindsTheNextRowStartingWithWhatWasTyped)
{
    model.setRouter(&router);
    announce({QStringLiteral("TV 1"), QStringLiteral("Kitchen"), QStringLiteral("TV 2"), QStringLiteral("Den")});
    // This computer, Den, Kitchen, TV 1, TV 2.
    const struct {
        // The search begins below row `after` and wraps round. From 0, "t" passes over "This
        // computer" and stops at row 3; from 4 it comes back to row 0. No match, or nothing typed,
        // gives -1.
        const char* typed;
        int after;
        int row;
    } cases[] = {
        {"t", 0, 3}, {"t", 3, 4}, {"t", 4, 0} /* round to This computer */, {"tv 2", 2, 4},
        {"K", 0, 2}, {"x", 0, -1}, {"", 0, -1},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(model.rowStartingWith(QString::fromUtf8(testCase.typed), testCase.after), testCase.row)
            << testCase.typed << " after " << testCase.after;
    }
}

}  // namespace
