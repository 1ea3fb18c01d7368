#pragma once

// Stand-ins for what a router is handed (a session per attempt, the playback
// here, the receivers on the network), for the tests of the router and of
// what is built on it. Each does what the test tells it and remembers what
// it was told.

#include "platform/desktop/airplay/session/ReceiverSession.h"
#include "platform/desktop/routing/MediaPlayback.h"
#include "platform/desktop/routing/ReceiverDirectory.h"

#include <QTimer>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace desktop::fakes {

using namespace desktop::airplay;

// A session that does what the test tells it and remembers what it was told.
class FakeSession final : public ReceiverSession {
public:
    explicit FakeSession(SessionRequest request) : request(std::move(request)) {}

    void start() override { calls.push_back("start"); }
    SessionState state() const override { return current; }
    void submitPin(const QString& pin) override { calls.push_back("pin " + pin.toStdString()); }
    void submitPassword(const QString& password) override { calls.push_back("password " + password.toStdString()); }
    void cancel() override
    {
        calls.push_back("cancel");
        finish({SessionEndReason::Cancelled});
    }
    void pause() override { calls.push_back("pause"); }
    void resume() override { calls.push_back("resume"); }
    void seekTo(double seconds) override { calls.push_back("seek " + std::to_string(static_cast<int>(seconds))); }
    void setRate(double rate) override
    {
        calls.push_back("rate " + QString::number(rate).toStdString());
        current.rate = rate;
    }
    void stop() override
    {
        calls.push_back("stop");
        // A receiver takes a moment to hear it.
        QTimer::singleShot(50, this, [this] { finish({SessionEndReason::Stopped}); });
    }

    void play(double position, double duration, bool paused = false)
    {
        current = {SessionPhase::Playing, position, duration, paused};
        emit stateChanged();
    }
    void finish(SessionEnd end)
    {
        current.phase = SessionPhase::Finished;
        emit finished(end);
    }

    SessionRequest request;
    SessionState current;
    std::vector<std::string> calls;
};

// The playback here, as far as the router sees it: what it was told, in order.
class FakePlayback final : public MediaPlayback {
public:
    const std::string& address() const override { return address_; }
    double position() const override { return position_; }
    std::optional<double> duration() const override { return duration_; }
    bool isPaused() const override { return paused_; }
    bool wantsToPlay() const override { return !paused_; }
    bool hasStarted() const override { return true; }
    bool isWaiting() const override { return false; }
    bool hasEnded() const override { return false; }
    bool hasFailed() const override { return false; }
    double volume() const override { return 100; }
    bool isMuted() const override { return false; }
    // Not journalled: the router sets it on every way back, as a setting.
    double speed() const override { return speed_; }
    void setSpeed(double speed) override { speed_ = speed; }

    void play() override { tell("play", [this] { paused_ = false; }); }
    void pause() override { tell("pause", [this] { paused_ = true; }); }
    void seekTo(double seconds, bool = true) override
    {
        tell("seek " + std::to_string(static_cast<int>(seconds)), [&] { position_ = seconds; });
    }
    void seekBy(double seconds) override { seekTo(position_ + seconds, true); }
    void reload(double startSeconds, bool play) override
    {
        tell("reload " + std::to_string(static_cast<int>(startSeconds)) + (play ? " playing" : " paused"), [&] {
            position_ = startSeconds;
            paused_ = !play;
        });
    }
    void retry() override { tell("retry", [] {}); }
    void stop() override { tell("stop", [] {}); }
    void setVolume(double) override {}
    void setMuted(bool) override {}

    std::vector<std::string> calls;

private:
    template <typename Change>
    void tell(std::string call, Change change)
    {
        calls.push_back(std::move(call));
        change();
        emit stateChanged();
    }

    std::string address_ = "https://127.0.0.1:9/clip.mp4";
    double position_ = 0;
    std::optional<double> duration_ = 120;
    bool paused_ = true;
    double speed_ = 1;
};

// The receivers on the network: what the test puts there.
class FakeDirectory final : public ReceiverDirectory {
public:
    QList<AirPlayReceiver> receivers() const override { return receivers_; }
    std::optional<AirPlayReceiver> receiver(const QString& serviceName) const override
    {
        for (const AirPlayReceiver& receiver : receivers_) {
            if (receiver.serviceName == serviceName) {
                return receiver;
            }
        }
        return std::nullopt;
    }
    void set(QList<AirPlayReceiver> receivers)
    {
        receivers_ = std::move(receivers);
        emit receiversChanged();
    }

private:
    QList<AirPlayReceiver> receivers_;
};

inline AirPlayReceiver receiverNamed(const QString& name)
{
    AirPlayReceiver receiver;
    receiver.serviceName = receiver.name = name;
    receiver.address = QStringLiteral("127.0.0.1");
    receiver.port = 7000;
    receiver.txt = {{"deviceid", "58:55:CA:1A:E2:88"}, {"features", "0x5A7FFFF7,0x1E"}};
    return receiver;
}

}  // namespace desktop::fakes
