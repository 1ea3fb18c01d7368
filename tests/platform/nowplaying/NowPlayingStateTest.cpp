/*
 * Checks what the desktop is told over MPRIS, as NowPlayingState::of works it out from a Source:
 * the status, the controls on offer, the metadata and the volume. The helpers playback() and
 * source() build the input for an ordinary local video, and each table states only where it
 * departs from that. It all runs on plain values, so no bus and no player are needed.
 */
#include "tests/platform/support/Printers.h"

#include "platform/desktop/nowplaying/NowPlayingState.h"

#include <QDBusObjectPath>

#include <gtest/gtest.h>

using namespace desktop;
using Status = NowPlayingState::Status;

namespace {

// Whether it is paused must be said each time; the defaults give a 20-second video at full volume
// that has not ended. The position keeps PlaybackState's own default.
PlaybackState playback(bool paused, bool ended = false, std::optional<double> duration = 20, double volume = 100)
{
    PlaybackState state;
    state.paused = paused;
    state.ended = ended;
    state.duration = duration;
    state.volume = volume;
    return state;
}

// The title is not set here; the metadata test fills it in on the returned value.
NowPlayingState::Source source(const PlaybackState& playback, bool failed = false, bool remote = false,
                               bool stopped = false)
{
    NowPlayingState::Source source;
    source.playback = playback;
    source.failed = failed;
    source.remote = remote;
    source.stopped = stopped;
    return source;
}

// What the desktop is told for each state the view can be in, on either route.
TEST(NowPlayingState, StatusAndWhatCanBeAskedFollowThePlayback)
{
    struct Case {
        const char* what;
        NowPlayingState::Source source;
        Status status;
        const char* statusName;
        bool canPause;
        bool canSeek;
    };
    // The rows fix which fact wins. A failure gives Stopped whether or not playback seemed to run,
    // and takes pause and seek away even with a known length of 20. An end, or a stop by the
    // desktop, also gives Stopped but leaves both on offer. Seeking needs a length above zero: an
    // unknown length and 0.0 are treated alike, and neither changes the status or the pause.
    const Case cases[] = {
        {"playing here", source(playback(false)), Status::Playing, "Playing", true, true},
        {"paused here", source(playback(true)), Status::Paused, "Paused", true, true},
        {"at the end here", source(playback(true, true)), Status::Stopped, "Stopped", true, true},
        {"failed", source(playback(true), true), Status::Stopped, "Stopped", false, false},
        {"failed while it seemed to play", source(playback(false), true), Status::Stopped, "Stopped", false, false},
        {"stopped by the desktop", source(playback(true), false, false, true), Status::Stopped, "Stopped", true, true},
        {"playing on a receiver", source(playback(false), false, true), Status::Playing, "Playing", true, true},
        {"paused on a receiver", source(playback(true), false, true), Status::Paused, "Paused", true, true},
        // A receiver's media has no end here: the flag is this engine's.
        {"a receiver, the engine's end behind it", source(playback(false, true), false, true), Status::Playing,
         "Playing", true, true},
        {"length not known yet", source(playback(false, false, std::nullopt)), Status::Playing, "Playing", true, false},
        {"a length of nothing", source(playback(false, false, 0.0)), Status::Playing, "Playing", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NowPlayingState state = NowPlayingState::of(c.source);
        EXPECT_EQ(state.status, c.status);
        EXPECT_EQ(state.statusName(), c.statusName);
        EXPECT_TRUE(state.canPlay) << "play starts over at the end, and tries again after a failure";
        EXPECT_EQ(state.canPause, c.canPause);
        EXPECT_EQ(state.canSeek, c.canSeek);
    }
}

TEST(NowPlayingState, MetadataNamesTheOneVideoItsTitleAndLength)
{
    struct Case {
        const char* what;
        std::optional<double> duration;
        QString title;
        std::optional<qlonglong> length;
    };
    // Seconds become whole microseconds: 83.25 * 1,000,000 = 83250000, and 1.0000004 gives
    // 1000000.4, which becomes 1000000. An empty length means the key must be absent from the map,
    // not present with a zero.
    const Case cases[] = {
        {"a length in microseconds", 83.25, QStringLiteral("Harbour at Dawn \u00B7 Take 2"), 83250000},
        {"rounded to the microsecond", 1.0000004, QStringLiteral("a.mp4"), 1000000},
        {"no length while unknown", std::nullopt, QStringLiteral("colours.mp4"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NowPlayingState::Source titled = source(playback(false, false, c.duration));
        titled.title = c.title;
        const QVariantMap metadata = NowPlayingState::of(titled).metadata();
        EXPECT_EQ(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
                  QString::fromLatin1(NowPlayingState::kTrackId));
        EXPECT_FALSE(QString::fromLatin1(NowPlayingState::kTrackId).startsWith(QStringLiteral("/org/mpris")))
            << "MPRIS keeps /org/mpris for itself";
        EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), c.title);
        EXPECT_EQ(metadata.contains(QStringLiteral("mpris:length")), c.length.has_value());
        if (c.length) {
            // The type is checked apart from the value because toLongLong() would also convert an
            // int or a double, and so hide an entry of the wrong type.
            EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).userType(), QMetaType::LongLong)
                << "an int64 on the bus";
            EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).toLongLong(), *c.length);
        }
    }
}

TEST(NowPlayingState, VolumeIsTheFractionOfThePlayersHundredAndComparesAsAWhole)
{
    // The percentage is divided by 100 and held between 0 and 1: 40 gives 0.4, 130 gives 1 and -5
    // gives 0.
    const std::pair<double, double> volumes[] = {{100, 1}, {40, 0.4}, {0, 0}, {130, 1}, {-5, 0}};
    for (const auto& [percent, fraction] : volumes) {
        SCOPED_TRACE(percent);
        EXPECT_DOUBLE_EQ(NowPlayingState::of(source(playback(false, false, 20, percent))).volume, fraction);
    }
    // Both states start from the same input, so only what is changed below can part them: first
    // the position, then the volume, which goes from 1 to 0.5.
    const NowPlayingState playing = NowPlayingState::of(source(playback(false)));
    NowPlayingState::Source moved = source(playback(false));
    moved.playback.position = 12;
    EXPECT_EQ(NowPlayingState::of(moved), playing) << "the position alone is no change to tell";
    moved.playback.volume = 50;
    EXPECT_NE(NowPlayingState::of(moved), playing);
}

}  // namespace
