/*
 * Checks, mostly from tables of cases, how a media's tracks and the playback speeds become menu
 * rows, and which tracks play before anyone chooses. The environment's locale values become a
 * ranked list of languages, TrackChoices weighs the tracks against that list, and its rows, like
 * those of PlaybackSpeeds, feed ChoiceMenuModel. The helpers at the top build tracks and languages
 * briefly and turn rows into plain strings, so that a whole menu is compared at once. Nothing is
 * shared between the tests, and no media is opened.
 */
#include "platform/desktop/tracks/ChoiceMenuModel.h"
#include "platform/desktop/tracks/PlaybackSpeeds.h"
#include "platform/desktop/tracks/PreferredLanguages.h"
#include "platform/desktop/tracks/TrackChoices.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace desktop;

namespace {

using Kind = MediaTrack::Kind;

// The last flag here is the selected one, and audio is never forced. In subtitle() the flag at
// that same place means forced, so a call copied from one helper to the other compiles but changes
// its meaning.
MediaTrack audio(int id, const char* language, const char* title = "", bool isDefault = false, bool selected = false)
{
    return {Kind::Audio, id, QString::fromUtf8(language), QString::fromUtf8(title), isDefault, false, selected};
}

MediaTrack subtitle(int id, const char* language, const char* title = "", bool isDefault = false, bool forced = false,
                    bool selected = false)
{
    return {Kind::Subtitle, id, QString::fromUtf8(language), QString::fromUtf8(title), isDefault, forced, selected};
}

// The order matters: the first language is the one the person prefers.
PreferredLanguages speaks(std::initializer_list<QLocale::Language> languages)
{
    return PreferredLanguages(QList<QLocale::Language>(languages));
}

// Marks each row with two characters: "# " for a heading, "* " for the checked row, two spaces for
// the rest. A heading is tested first, so its checked flag would not show.
std::vector<std::string> texts(const std::vector<ChoiceRow>& rows)
{
    std::vector<std::string> found;
    for (const ChoiceRow& row : rows) {
        found.push_back((row.isHeading() ? "# " : row.checked ? "* " : "  ") + row.text.toStdString());
    }
    return found;
}

// The environment as gettext reads it: LANGUAGE first (unless the locale is
// C), then the first of LC_ALL, LC_MESSAGES and LANG.
TEST(PreferredLanguages, FollowTheLocaleAsGettextReadsIt)
{
    // LANGUAGE comes before the locale's own language, which is added at the end: "de:en_GB" with
    // fr_FR gives German, English, French. A language is listed once, so "pt_BR:pt:en" with pt_BR
    // gives Portuguese, English. With C.UTF-8 even a LANGUAGE of "de" counts for nothing.
    const struct {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        QList<QLocale::Language> expected;
    } cases[] = {
        {"", "", "", "fr_FR.UTF-8", {QLocale::French}},
        {"de:en_GB", "", "", "fr_FR.UTF-8", {QLocale::German, QLocale::English, QLocale::French}},
        {"", "es_ES.UTF-8", "it_IT", "fr_FR", {QLocale::Spanish}},
        {"", "", "it_IT", "fr_FR", {QLocale::Italian}},
        {"de", "", "", "C.UTF-8", {}},
        {"", "", "", "POSIX", {}},
        {"", "", "", "", {}},
        {"pt_BR:pt:en", "", "", "pt_BR.UTF-8", {QLocale::Portuguese, QLocale::English}},
        {"sr@latin", "", "", "sr_RS@latin", {QLocale::Serbian}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.language) + " / " + each.lang);
        const PreferredLanguages found =
            PreferredLanguages::fromValues(QString::fromUtf8(each.language), QString::fromUtf8(each.lcAll),
                                           QString::fromUtf8(each.lcMessages), QString::fromUtf8(each.lang));
        EXPECT_EQ(found.languages(), each.expected);
    }
}

// Media name languages by two letters, either three-letter code, or a BCP 47 tag.
TEST(PreferredLanguages, RankEveryCodeAMediaMayUse)
{
    // A rank is the place in this list, so French is 0 and English 1, and lower is better. A
    // language outside the list, an empty code and an unknown one all give -1.
    const PreferredLanguages languages = speaks({QLocale::French, QLocale::English});
    const struct {
        const char* code;
        int rank;
    } cases[] = {{"fr", 0}, {"fra", 0}, {"fre", 0}, {"fr-CA", 0}, {"FR", 0}, {"en", 1}, {"eng", 1},
                 {"en-US", 1}, {"de", -1}, {"ger", -1}, {"", -1}, {"und", -1}, {"zz", -1}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.code);
        EXPECT_EQ(languages.rank(QString::fromUtf8(each.code)), each.rank);
    }
    // Each language adds its two-letter code and then its three-letter ones, in order of
    // preference. French has two of those, fra and fre, while English has eng alone.
    EXPECT_EQ(languages.engineList(), QStringLiteral("fr,fra,fre,en,eng"));
    EXPECT_EQ(PreferredLanguages().engineList(), QString());
}

// One subtitle track is already a choice, because it can be turned off; one audio track leaves
// nothing to choose.
TEST(TrackChoices, AreOfferedForASecondAudioTrackOrAnySubtitles)
{
    const struct {
        const char* what;
        std::vector<MediaTrack> tracks;
        bool offered;
    } cases[] = {
        {"nothing", {}, false},
        {"one audio track", {audio(1, "eng")}, false},
        {"two audio tracks", {audio(1, "eng"), audio(2, "fra")}, true},
        {"one audio track and subtitles", {audio(1, "eng"), subtitle(1, "eng")}, true},
        {"subtitles alone", {subtitle(1, "")}, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(TrackChoices(each.tracks, {}).offersChoice(), each.offered);
    }
}

// No preferred languages are passed, so the check marks come from the selected flags alone. With
// no subtitle selected, Off is checked. A title equal to the language's name, whatever its case,
// is left out: "en" with "english" is just English. Only rows that would read the same get a
// number, as in English (1) and English (2).
TEST(TrackChoices, RowsNameTracksByLanguageAndTitleWithOffForSubtitles)
{
    const struct {
        const char* what;
        std::vector<MediaTrack> tracks;
        std::vector<std::string> rows;
    } cases[] = {
        {"an mp4's two audio tracks and its subtitles",
         {audio(1, "eng", "", true, true), audio(2, "fra"), subtitle(1, "eng", "", true)},
         {"# Audio", "* English", "  French", "# Subtitles", "* Off", "  English"}},
        {"titles after the language, a title alone, neither",
         {audio(1, "eng", "Commentary", false, true), audio(2, "", "Director"), audio(3, ""),
          subtitle(4, "fr", "Français", false, false, true)},
         {"# Audio", "* English \u2014 Commentary", "  Director", "  Track 3", "# Subtitles", "  Off",
          "* French \u2014 Fran\u00e7ais"}},
        {"a title that only repeats the language", {audio(1, "en", "english", false, true), audio(2, "de", "German")},
         {"# Audio", "* English", "  German"}},
        {"forced subtitles say so; one audio track has no section",
         {audio(1, "eng", "", false, true), subtitle(2, "eng", "", false, true, true)},
         {"# Subtitles", "  Off", "* English (forced)"}},
        {"two alike are told apart by their place",
         {audio(1, "en", "", false, true), audio(2, "en"), subtitle(1, "fr"), subtitle(2, "fr")},
         {"# Audio", "* English (1)", "  English (2)", "# Subtitles", "* Off", "  French (1)", "  French (2)"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const std::vector<ChoiceRow> rows = TrackChoices(each.tracks, {}).rows();
        EXPECT_EQ(texts(rows), each.rows);
        // Every row but the headings picks its track; Off picks none.
        for (const ChoiceRow& row : rows) {
            if (!row.isHeading()) {
                EXPECT_NE(row.action, ChoiceRow::Action::None);
                // Compares two conditions, so it fails both for an Off row that names a track and
                // for another row whose track is 0.
                EXPECT_EQ(row.text == QStringLiteral("Off"), row.trackId == 0);
            }
        }
        // The first row has no section before it to be set apart from, even though it is a
        // heading. Each case needs at least one row for front() to be valid.
        EXPECT_FALSE(rows.front().startsSection);
    }
    // Assistive tools hear the section with each row.
    const std::vector<ChoiceRow> rows =
        TrackChoices({audio(1, "en", "", false, true), audio(2, "fr"), subtitle(3, "en")}, {}).rows();
    std::vector<std::string> spoken;
    for (const ChoiceRow& row : rows) {
        if (!row.isHeading()) {
            spoken.push_back(row.spokenText.toStdString());
        }
    }
    EXPECT_EQ(spoken, (std::vector<std::string>{"Audio: English", "Audio: French", "Subtitles: Off",
                                                "Subtitles: English"}));
    // The speed rows carry their section in the spoken text as well; the last of them is the
    // fastest.
    EXPECT_EQ(PlaybackSpeeds::rows(1).back().spokenText, QStringLiteral("Speed: 2\u00d7"));
}

// What plays until the person chooses: the audio in their best language, the
// media's default among equals; subtitles only when forced in the language
// heard, or when the audio is in a language they rank lower.
TEST(TrackChoices, TheDefaultFollowsThePersonsLanguages)
{
    // The ids run on across audio and subtitles here, so an expected number points to one track
    // only.
    const std::vector<MediaTrack> film = {audio(1, "eng", "", true), audio(2, "fra"), subtitle(3, "eng", "", true),
                                          subtitle(4, "fra")};
    // A subtitle of 0 means none. For the reader of German then French, the only audio is English,
    // which is not in the list; the French subtitles rank 1 and the English ones not at all, so
    // track 4 is shown. The French speaker hears track 2 at rank 0, which no subtitles can better,
    // so the result is 0.
    const struct {
        const char* what;
        std::vector<MediaTrack> tracks;
        PreferredLanguages languages;
        int audio;
        int subtitle;
    } cases[] = {
        {"French speaker: French audio, no subtitles", film, speaks({QLocale::French}), 2, 0},
        {"English speaker: English audio, the default-flagged subtitles stay off", film, speaks({QLocale::English}), 1,
         0},
        {"German speaker: the media's default audio, no subtitles they read", film, speaks({QLocale::German}), 1, 0},
        {"German then French reader: English audio heard, French subtitles",
         {audio(1, "eng", "", true), subtitle(3, "eng"), subtitle(4, "fra")},
         speaks({QLocale::German, QLocale::French}), 1, 4},
        {"no languages known: the first default audio", film, {}, 1, 0},
        {"no default flag: the first track", {audio(5, "jpn"), audio(6, "kor")}, speaks({QLocale::Dutch}), 5, 0},
        {"the default among two in the person's language", {audio(1, "fr"), audio(2, "fr", "", true)},
         speaks({QLocale::French}), 2, 0},
        {"forced subtitles in the language heard are kept",
         {audio(1, "eng", "", true), subtitle(2, "eng", "", false, true), subtitle(3, "eng")},
         speaks({QLocale::English}), 1, 2},
        {"forced subtitles naming no language are kept",
         {audio(1, "eng"), subtitle(2, "", "Signs", false, true)}, speaks({QLocale::English}), 1, 2},
        {"forced subtitles of another language are not",
         {audio(1, "fra"), subtitle(2, "eng", "", false, true)}, speaks({QLocale::French}), 1, 0},
        {"default-flagged subtitles naming no language stand",
         {audio(1, ""), subtitle(2, "", "", true)}, speaks({QLocale::English}), 1, 2},
        {"default-flagged subtitles naming their language are judged by it",
         {audio(1, ""), subtitle(2, "eng", "", true), subtitle(3, "", "", false)}, speaks({QLocale::German}), 1, 0},
        {"HLS renditions in BCP 47", {audio(1, "en", "", true), audio(2, "fr"), subtitle(1, "fr")},
         speaks({QLocale::French}), 2, 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const TrackChoices choices(each.tracks, each.languages);
        EXPECT_EQ(choices.defaultAudio(), each.audio);
        EXPECT_EQ(choices.defaultSubtitle(), each.subtitle);
    }
}

// The current speed is matched with a small tolerance: 1.2500001 checks 1.25×, while 1.1 is too
// far from any row and checks none.
TEST(PlaybackSpeeds, OfferFiveWithTheOnePlayingChecked)
{
    const struct {
        double current;
        std::vector<std::string> rows;
    } cases[] = {
        {1, {"# Speed", "  0.5\u00d7", "* 1\u00d7", "  1.25\u00d7", "  1.5\u00d7", "  2\u00d7"}},
        {2, {"# Speed", "  0.5\u00d7", "  1\u00d7", "  1.25\u00d7", "  1.5\u00d7", "* 2\u00d7"}},
        {1.2500001, {"# Speed", "  0.5\u00d7", "  1\u00d7", "* 1.25\u00d7", "  1.5\u00d7", "  2\u00d7"}},
        // A receiver keeping a rate of its own: none of ours.
        {1.1, {"# Speed", "  0.5\u00d7", "  1\u00d7", "  1.25\u00d7", "  1.5\u00d7", "  2\u00d7"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.current);
        EXPECT_EQ(texts(PlaybackSpeeds::rows(each.current)), each.rows);
    }
    // The texts were compared above; these are the numbers a pick hands on. The heading has
    // another action and is passed over.
    std::vector<double> speeds;
    for (const ChoiceRow& row : PlaybackSpeeds::rows(1)) {
        if (row.action == ChoiceRow::Action::Speed) {
            speeds.push_back(row.speed);
        }
    }
    EXPECT_EQ(speeds, (std::vector<double>{0.5, 1, 1.25, 1.5, 2}));
}

// The menu stays open across a change of the checked row: that is a data
// change, a new list only when the rows themselves change.
TEST(ChoiceMenuModel, TellsViewsOnlyWhatChangedAndPicksRowsNotHeadings)
{
    ChoiceMenuModel model;
    std::vector<ChoiceRow> picked;
    model.onPicked = [&](const ChoiceRow& row) { picked.push_back(row); };
    // Both spies must be in place before the first setRows(), since its reset is counted below.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    model.setRows(PlaybackSpeeds::rows(1));
    EXPECT_EQ(resets.size(), 1);
    // Row 0 is the heading and row 1 is 0.5×, so 1× is at 2.
    EXPECT_EQ(model.currentRow(), 2);
    model.setRows(PlaybackSpeeds::rows(1));
    // The sum is still the one reset from the first call, so neither signal was sent again.
    EXPECT_EQ(resets.size() + changes.size(), 1) << "the same rows again: nothing";
    model.setRows(PlaybackSpeeds::rows(2));
    EXPECT_EQ(resets.size(), 1);
    // The check moves from row 2 to row 5, yet views get a single signal for both rows.
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(model.currentRow(), 5);
    EXPECT_EQ(model.data(model.index(5), ChoiceMenuModel::CheckedRole).toBool(), true);
    EXPECT_EQ(model.data(model.index(0), ChoiceMenuModel::HeadingRole).toBool(), true);

    // A heading, then a row below the range and one above it; there are six rows, 0 to 5.
    model.pick(0);
    model.pick(-1);
    model.pick(99);
    EXPECT_TRUE(picked.empty()) << "headings and rows out of range pick nothing";
    // Counting the heading, row 3 is 1.25×.
    model.pick(3);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_DOUBLE_EQ(picked.front().speed, 1.25);

    // A single audio track gets no section, so the rows are the Subtitles heading, Off and French.
    // They differ from the speed rows, which calls for a second reset.
    model.setRows(TrackChoices({audio(1, "eng", "", false, true), subtitle(2, "fra")}, {}).rows());
    EXPECT_EQ(resets.size(), 2);
    EXPECT_EQ(model.currentRow(), 1) << "subtitles off, checked";
    // Row 2 is the French track, whose id happens to be 2 as well; the id comes from the track and
    // not from the row's place.
    model.pick(2);
    EXPECT_EQ(picked.back().action, ChoiceRow::Action::Subtitle);
    EXPECT_EQ(picked.back().trackId, 2);
}

}  // namespace
