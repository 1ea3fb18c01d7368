/*
 * Checks how a name announced by another device is turned into text fit to show. A table pairs
 * announced names with what should be shown, and a separate test covers the length limit. Markup
 * passes through unchanged, so whatever displays the result must treat it as plain text.
 */
#include "platform/desktop/strings/PeerText.h"

#include <gtest/gtest.h>

using namespace desktop;

namespace {

struct PeerTextCase {
    // Labels the case in the failure message only.
    const char16_t* what;
    QString announced;
    QString shown;
};

class PeerTextTest : public testing::TestWithParam<PeerTextCase> {};

TEST_P(PeerTextTest, ShowsWhatPeopleCanReadAndNothingThatHidesOrReorders)
{
    EXPECT_EQ(peerText(GetParam().announced), GetParam().shown) << QString::fromUtf16(GetParam().what).toStdString();
}

// Hidden characters vanish without leaving a gap, while a run of controls, line breaks and spaces
// shrinks to one space: the five characters between "TV" and "1" become one.
INSTANTIATE_TEST_SUITE_P(
    Names, PeerTextTest,
    testing::Values(
        PeerTextCase{u"plain", QStringLiteral("Living Room"), QStringLiteral("Living Room")},
        PeerTextCase{u"markup stays as written", QStringLiteral("<img src=\"http://x/\"><b>TV</b>"),
                     QStringLiteral("<img src=\"http://x/\"><b>TV</b>")},
        PeerTextCase{u"a right-to-left override", QStringLiteral("\u202Emoc.elpmaxe"), QStringLiteral("moc.elpmaxe")},
        PeerTextCase{u"embeddings and isolates", QStringLiteral("a\u202Ab\u202Cc\u2066d\u2069"), QStringLiteral("abcd")},
        PeerTextCase{u"zero-width characters", QStringLiteral("De\u200Bn\u200D\uFEFF"), QStringLiteral("Den")},
        PeerTextCase{u"controls and line breaks become one space", QStringLiteral("TV\n\r\t\u0007 1\u2028\u00852"),
                     QStringLiteral("TV 1 2")},
        PeerTextCase{u"leading and trailing space", QStringLiteral("  \u00A0TV\u3000 "), QStringLiteral("TV")},
        PeerTextCase{u"outside the basic plane", QStringLiteral("TV \U0001F4FA"), QStringLiteral("TV \U0001F4FA")},
        PeerTextCase{u"a lone surrogate", QString(QChar(0xD83D)) + QStringLiteral("TV"), QStringLiteral("TV")},
        PeerTextCase{u"private use", QStringLiteral("T\uE000V"), QStringLiteral("TV")},
        PeerTextCase{u"nothing readable", QStringLiteral("\u200B\u202E\n"), QString()}));

TEST(PeerTextLength, KeepsAtMostTheLengthAskedForWithoutSplittingACharacter)
{
    // Without a length given, the limit is 200.
    EXPECT_EQ(peerText(QString(500, QLatin1Char('a'))).size(), 200);
    EXPECT_EQ(peerText(QStringLiteral("abcdef"), 4), QStringLiteral("abcd"));
    // The last character takes two UTF-16 units, making five in all, so a plain cut at four would
    // leave half of it behind.
    const QString shown = peerText(QStringLiteral("abc\U0001F4FA"), 4);
    EXPECT_FALSE(shown.back().isHighSurrogate()) << "a character outside the basic plane is kept whole or left out";
}

}  // namespace
