// The engine's commands to libmpv, in the order the core must get them, with
// media that really plays: the start before the load, a seek only after it,
// the load not waiting for the view, and play heard before the core is.
#include "tests/platform/support/PlatformFixture.h"
#include "tests/platform/support/PlayingMedia.h"

#include "platform/desktop/engine/MediaEngine.h"
#include "platform/desktop/tracks/TrackChoices.h"
#include "platform/desktop/appkit/AVPlayerImplementation.h"
#include "platform/AVPlayer.h"
#include "platform/CMTime.h"
#include "platform/URL.h"

#include <QObject>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using namespace desktop;

namespace {

TEST_F(PlayingMediaTest, StartPositionAndFirstSeekReachTheEngineInOrder)
{
    PlayerWindow owner;
    openPlayerWindow(owner, *URL::URLWithString(media->address().toStdString()), 5);
    MediaEngine& engine = *owner.player->implementation().engine;
    // A second seek before anything has loaded: the load starts there.
    owner.player->seekToTime(CMTimeMakeWithSeconds(12, 600));
    ASSERT_TRUE(waitUntil([&] { return engine.position() >= 12 && !engine.isWaiting(); }, 20000));
    std::vector<MediaEngine::Reply> commands;
    for (const auto& reply : engine.replies()) {
        if (reply.command == "set start" || reply.command == "loadfile" || reply.command == "seek") {
            commands.push_back(reply);
        }
    }
    // The start is set and answered, then the load goes out: no seek races it.
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0].command, "set start");
    EXPECT_EQ(commands[0].argument, "12.000000") << "the last seek before the load is its start";
    EXPECT_EQ(commands[0].error, 0);
    EXPECT_EQ(commands[1].command, "loadfile");
    EXPECT_EQ(commands[1].error, 0);
    // Once loaded, a seek goes out after the load and is answered.
    owner.player->seekToTime(CMTimeMakeWithSeconds(3, 600));
    ASSERT_TRUE(waitUntil([&] { return engine.position() >= 3 && engine.position() < 6 && !engine.isWaiting(); }, 10000));
    bool loadAnswered = false;
    bool seekAnsweredAfterLoad = false;
    for (const auto& reply : engine.replies()) {
        loadAnswered = loadAnswered || reply.command == "loadfile";
        if (reply.command == "seek" && reply.argument == "3.000000") {
            seekAnsweredAfterLoad = loadAnswered && reply.error == 0;
        }
    }
    EXPECT_TRUE(seekAnsweredAfterLoad);
}

// Fetching and probing overlap the window's first frames: the media opens
// before any view has said whether it can show video, and only the video
// output waits for that answer.
TEST_F(PlayingMediaTest, MediaOpensBeforeTheViewAnswersAndPlaysOnceItDoes)
{
    MediaEngine engine(media->address().toStdString());
    engine.seekTo(4);
    engine.play();
    const auto firstOf = [&](std::initializer_list<std::string_view> commands) -> std::string {
        for (const auto& reply : engine.replies()) {
            for (std::string_view command : commands) {
                if (reply.command == command) {
                    return reply.command;
                }
            }
        }
        return {};
    };
    ASSERT_TRUE(waitUntil([&] { return !firstOf({"loadfile"}).empty(); }, 20000));
    // Had it waited for the view, the output (none, after the grace period)
    // would have been set before the load.
    EXPECT_EQ(firstOf({"loadfile", "set vo"}), "loadfile");
    engine.setVideoOutput(false);
    ASSERT_TRUE(waitUntil([&] { return engine.position() > 4.5 && !engine.isWaiting(); }, 20000));
    EXPECT_FALSE(engine.hasFailed());
}

// The core is created paused and told to play as it starts. Had it been
// heard before that word reached it, a launch that plays would flash "Play"
// on the button and tell a screen reader so. The view here answers (no video)
// before the core has started, which once left the load waiting for good.
TEST_F(PlayingMediaTest, ALaunchThatPlaysIsNeverReportedPaused)
{
    MediaEngine engine(media->address().toStdString());
    engine.play();
    bool reportedPaused = false;
    QObject::connect(&engine, &MediaEngine::stateChanged, &engine,
                     [&] { reportedPaused = reportedPaused || engine.isPaused(); });
    engine.setVideoOutput(false);
    ASSERT_TRUE(waitUntil([&] { return engine.position() > 1 && !engine.isWaiting(); }, 20000))
        << "at " << engine.position() << " s, waiting " << engine.isWaiting() << ", failed " << engine.hasFailed();
    EXPECT_FALSE(reportedPaused);
}

// Hardware decoding is asked for; on a machine whose VA-API has no driver
// to give (none here, and the driver's name pointed at one that is not
// installed) libmpv decodes in software, playback goes on as ever, and the
// journal keeps the decoding libmpv reported.
TEST_F(PlayingMediaTest, WithoutAHardwareDecoderTheMediaPlaysInSoftwareAndTheJournalSaysSo)
{
    qputenv("LIBVA_DRIVER_NAME", "tormalune-missing");
    MediaEngine engine(media->address().toStdString());
    engine.setVideoOutput(false);
    engine.play();
    const auto decoding = [&]() -> const MediaEngine::Reply* {
        for (const auto& reply : engine.replies()) {
            if (reply.command == "hwdec-current") {
                return &reply;
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return engine.position() > 1 && !engine.isWaiting() && decoding() != nullptr; }, 20000))
        << "at " << engine.position() << " s, failed " << engine.hasFailed();
    EXPECT_EQ(decoding()->argument, "no");
    EXPECT_FALSE(engine.hasFailed());
    qunsetenv("LIBVA_DRIVER_NAME");
}

// The tracks libmpv lists, and what the engine chooses among them: the
// person's language, the default-flagged subtitles left off, and a choice
// that holds when the media is opened again.
TEST_F(PlayingMediaTest, TracksFollowThePersonsLanguageAndTheirChoiceHolds)
{
    const std::string address = media->addressOf(QStringLiteral("tracks.mp4")).toStdString();
    const auto selected = [](const MediaEngine& engine, MediaTrack::Kind kind) {
        return TrackChoices(engine.tracks(), {}).selected(kind);
    };
    const struct {
        QLocale::Language language;
        int audio;
    } cases[] = {{QLocale::French, 2}, {QLocale::English, 1}, {QLocale::German, 1}};
    for (const auto& each : cases) {
        SCOPED_TRACE(QLocale::languageToString(each.language).toStdString());
        MediaEngine engine(address);
        engine.setPreferredLanguages(PreferredLanguages({each.language}));
        engine.setVideoOutput(false);
        engine.play();
        ASSERT_TRUE(waitUntil([&] { return engine.tracks().size() == 3 && selected(engine, MediaTrack::Kind::Audio) == each.audio; },
                              20000));
        EXPECT_EQ(selected(engine, MediaTrack::Kind::Subtitle), 0) << "the default-flagged subtitles stay off";
        const std::vector<MediaTrack>& tracks = engine.tracks();
        EXPECT_EQ(tracks[0].language, QStringLiteral("eng"));
        EXPECT_TRUE(tracks[0].isDefault);
        EXPECT_EQ(tracks[1].language, QStringLiteral("fra"));
        EXPECT_EQ(tracks[2].kind, MediaTrack::Kind::Subtitle);
        engine.shutDown();
    }

    MediaEngine engine(address);
    engine.setPreferredLanguages(PreferredLanguages({QLocale::English}));
    engine.setVideoOutput(false);
    engine.play();
    ASSERT_TRUE(waitUntil([&] { return engine.tracks().size() == 3 && !engine.isWaiting(); }, 20000));
    engine.chooseTrack(MediaTrack::Kind::Audio, 2);
    engine.chooseTrack(MediaTrack::Kind::Subtitle, 1);
    ASSERT_TRUE(waitUntil([&] { return selected(engine, MediaTrack::Kind::Audio) == 2 &&
                                       selected(engine, MediaTrack::Kind::Subtitle) == 1; }, 10000));
    engine.reload(3, true);
    ASSERT_TRUE(waitUntil([&] { return engine.position() >= 3.5 && !engine.isWaiting() && engine.tracks().size() == 3; },
                          20000));
    // (The audio's choice is heard end to end: here, with no sound device,
    // libmpv may drop the audio track once its output fails to open.)
    EXPECT_EQ(selected(engine, MediaTrack::Kind::Subtitle), 1) << "the choice holds across a reload";
    engine.chooseTrack(MediaTrack::Kind::Subtitle, 0);
    ASSERT_TRUE(waitUntil([&] { return selected(engine, MediaTrack::Kind::Subtitle) == 0; }, 10000)) << "Off";

    engine.setSpeed(2);
    ASSERT_TRUE(waitUntil([&] { return engine.speed() == 2; }, 5000));
    engine.shutDown();
}

}  // namespace
