#pragma once

// Playing on a current receiver, on the connection HomeKit pairing
// encrypted: the NTP-style timing responder (TimingResponder) first, then
// RTSP SETUP naming its port; once the event connection SETUP's answer names
// is open (EventChannel, keyed from the pairing's secret), or at once when
// it names none, POST /feedback every two seconds and RECORD; then POST /play
// with the address and the start (an answer 500 is tried again a second
// later, three attempts in all), PUT /setProperty?actionAtItemEnd, and /rate,
// 1 or 0 as the person had it, after which RemotePlayback follows the media.
// SETUP, /setProperty, RECORD, /feedback and TEARDOWN go in the framing
// SETUP was answered in: RTSP/1.0 first, HTTP/1.1 once after a 404
// (RequestFraming). The session's id is a fresh UUID in lower case.
//
// Stopping is /rate?value=0, POST /stop, then TEARDOWN, one after the other,
// each within the stop deadline; a failure on the way ends it at once. The
// event connection ending (eventsClosed()) ends the session, as the control
// connection's does.
//
// Main thread only; asynchronous. Owned by the session, which outlives it
// (see PlaybackFlow, SessionContext); the pairing's secret is wiped when the
// flow is closed or destroyed.

#include "platform/desktop/airplay/channel/EventChannel.h"
#include "platform/desktop/airplay/channel/ReceiverRequest.h"
#include "platform/desktop/airplay/channel/TimingResponder.h"
#include "platform/desktop/airplay/crypto/SecretBytes.h"
#include "platform/desktop/airplay/protocol/RequestFraming.h"
#include "platform/desktop/airplay/session/PlaybackFlow.h"
#include "platform/desktop/airplay/session/SessionContext.h"

#include <QByteArray>
#include <QTimer>

#include <memory>

namespace desktop::airplay {

class RemotePlayback;

class CurrentPlaybackFlow final : public PlaybackFlow {
    Q_OBJECT

public:
    // `channelSecret`: what pairing left for the event connection's keys.
    CurrentPlaybackFlow(SessionContext context, RemotePlayback& playback, SecretBytes channelSecret,
                        QObject* parent = nullptr);

    void start() override;
    void stop() override;
    void close() override;

signals:
    // The receiver ended the event connection, or a frame on it did not
    // decrypt.
    void eventsClosed();

private:
    void sendSetup(const QByteArray& body);
    void openEvents(quint16 port);
    void record();
    void play(int attempt);
    void afterPlay();
    void sendFeedback();
    void stopStep(int step);
    // SETUP, /setProperty, RECORD, /feedback, TEARDOWN: in controlFraming_'s
    // framing.
    ReceiverRequest controlRequest(const QByteArray& method, const QByteArray& target);

    SessionContext context_;
    RemotePlayback& playback_;
    SecretBytes channelSecret_;
    std::unique_ptr<EventChannel> events_;
    std::unique_ptr<TimingResponder> timing_;
    QTimer feedbackTimer_;
    QByteArray rtspTarget_;
    RequestFraming controlFraming_{Framing::Rtsp};
    bool feedbackInFlight_ = false;
    bool stopping_ = false;
    bool closed_ = false;
};

}  // namespace desktop::airplay
