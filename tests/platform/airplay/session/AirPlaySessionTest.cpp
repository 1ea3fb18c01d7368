// AirPlaySession against the receiver doubles of tests/e2e/doubles, run as child
// processes on 127.0.0.1: the HomeKit double (transient and PIN pairing, the
// encrypted session, legacy PIN pairing) and the legacy HTTP double (Digest
// passwords). Each case watches what the session says and what the double
// recorded.
#include "tests/platform/support/FakeCredentialStore.h"
#include "tests/platform/support/ReceiverDoubleProcess.h"
#include "platform/desktop/airplay/session/AirPlaySession.h"
#include "platform/desktop/strings/UserMessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace desktop;
using namespace desktop::airplay;

namespace {

using Prompt = std::pair<SecretKind, bool>;

// The media address every request made by requestTo carries. The cases compare it with the
// Content-Location that the double recorded.
const QString media = QStringLiteral("https://127.0.0.1:8443/clip.mp4");

// Runs the Qt event loop until the condition holds, because the session's sockets, timers and
// signals live on this thread and would stand still in a plain sleep. The condition is tried
// before the clock, so one that already holds returns true without handling a single event. A
// condition that asks the double takes time of its own, so the limit can be overrun by one such
// call.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Gives the sentence shown to people and, behind it, the number of the reason, so that a failure
// message tells apart ends whose sentences read alike.
QString describe(const std::optional<SessionEnd>& end)
{
    return end ? QStringLiteral("%1 (%2)").arg(desktop::sessionEndSentence(*end)).arg(static_cast<int>(end->reason))
               : QStringLiteral("not ended");
}

// What a session said through its signals. Prompts are answered from
// `answers` in order (nothing: cancel); with none left they stay pending.
struct Watcher {
    // An entry that holds nothing cancels the session, while an empty queue leaves the prompt
    // open. {std::nullopt} and {} are therefore quite different scripts.
    std::deque<std::optional<QString>> answers;
    // Grows by one for each prompt, with the flag that says whether the secret before it was
    // wrong. Cases compare the whole list, so an extra prompt fails them as surely as a missing
    // one.
    std::vector<Prompt> prompts;
    // Empty while the session runs. The waits below look at it to give up early when a session
    // ends instead of playing.
    std::optional<SessionEnd> end;
    std::vector<SessionControl> failedControls;
};

int indexOf(const QJsonArray& requests, const QString& method, const QString& path, int from = 0)
{
    for (int index = from; index < requests.size(); ++index) {
        const QJsonObject record = requests[index].toObject();
        if (record.value("method").toString() == method && record.value("path").toString().startsWith(path)) {
            return index;
        }
    }
    return -1;
}

int count(const QJsonArray& requests, const std::function<bool(const QJsonObject&)>& matches)
{
    int found = 0;
    for (const QJsonValue& value : requests) {
        found += matches(value.toObject()) ? 1 : 0;
    }
    return found;
}

// The lookup in the record is case-sensitive, so names are given in the lower case the double
// records them in. A header that was not sent reads as an empty string.
QString header(const QJsonObject& record, const char* name)
{
    return record.value("headers").toObject().value(QString::fromLatin1(name)).toString();
}

// The fixture owns the credential store and the first double, and each test gets fresh ones.
// Sessions belong to the test's own body, so they are gone before the store they refer to.
// Passwords outlive a test, though, since the process remembers them; the device id made in
// requestTo keeps tests apart there.
class SessionTest : public testing::Test {
protected:
    // Starts the double; the test fails (not skips) when it cannot.
    // The HomeKit double hashes SRP's numbers as Apple's accessory code does
    // (leading zero bytes stripped, B sent at full width), as our side does,
    // unless a case says otherwise.
    ReceiverDoubleProcess* startReceiver(const char* kind, QJsonObject options = {})
    {
        // The new double is started before the old one is let go, so a test that calls this twice
        // goes on with the second, and pointers from the first call are no longer valid.
        receiver_ = launch(kind, std::move(options));
        // Null when the double did not start, which is why each case asserts the pointer before
        // using it.
        return receiver_.get();
    }

    // Another double beside the first (one that claims to be it, say), the
    // test's to keep.
    static std::unique_ptr<ReceiverDoubleProcess> launch(const char* kind, QJsonObject options = {})
    {
        // Both defaults depend on srp_padding alone. A case that names srp_padding gets neither,
        // so it must give srp_wire as well if it wants a particular one.
        if (QString::fromLatin1(kind) == "hap" && !options.contains("srp_padding")) {
            options.insert("srp_padding", "stripped");
            options.insert("srp_wire", "padded");
        }
        QString error;
        std::unique_ptr<ReceiverDoubleProcess> started =
            ReceiverDoubleProcess::start({{"double", kind}, {"options", options}}, error);
        // Recorded as a failure without leaving the function, since an assertion that returns
        // cannot be used where a value is due. The caller's own check stops the test.
        EXPECT_TRUE(started) << error.toStdString();
        return started;
    }

    // The double's own record, a device id of this test's (passwords are
    // remembered process-wide), `changes` applied (an empty value removes).
    SessionRequest requestTo(const std::map<std::string, std::string>& changes = {})
    {
        return requestTo(receiver_.get(), changes);
    }

    // The same for `double_` (nothing: nobody's port).
    static SessionRequest requestTo(const ReceiverDoubleProcess* double_,
                                    const std::map<std::string, std::string>& changes)
    {
        SessionRequest request;
        request.receiverName = QStringLiteral("Living Room");
        request.address = QStringLiteral("127.0.0.1");
        // Cases without a double still get a complete request, with a port that is merely a
        // placeholder and an empty record.
        request.port = double_ != nullptr ? double_->port() : 9;
        request.txt = double_ != nullptr ? double_->txt() : std::map<std::string, std::string>{};
        // The running test's name serves as the id. Sessions of one test therefore look like
        // visits to the same receiver, even when the request is made for a second double, and that
        // is how an impostor claims the first one's id. For parameterized tests the name includes
        // the case.
        request.txt["deviceid"] = testing::UnitTest::GetInstance()->current_test_info()->name();
        // Applied last, so a case can override anything the double announces, the id included.
        for (const auto& [key, value] : changes) {
            if (value.empty()) {
                request.txt.erase(key);
            } else {
                request.txt[key] = value;
            }
        }
        request.mediaAddress = media;
        // A quarter of the way into 50 seconds, which gives the legacy playback test a fraction of
        // exactly 0.25 to look for.
        request.startSeconds = 12.5;
        return request;
    }

    // Creates a session, wires it to the watcher and starts it. The caller owns the session and
    // must keep the watcher alive for as long, because the slots hold a reference to it; declaring
    // the watcher first, as the cases do, gives the right order of destruction. Null means that
    // the request was turned down before anything was sent.
    std::unique_ptr<AirPlaySession> startSession(SessionRequest request, Watcher& watcher,
                                                 AirPlaySession::Timings timings = {})
    {
        std::unique_ptr<AirPlaySession> session = AirPlaySession::create(std::move(request), store, timings);
        EXPECT_TRUE(session);
        if (!session) {
            return nullptr;
        }
        AirPlaySession* raw = session.get();
        // The session is also the context object of the connection, so the slot goes away together
        // with it.
        QObject::connect(raw, &ReceiverSession::secretRequested, raw, [raw, &watcher](SecretKind kind, bool wrong) {
            // Recorded before the queue is looked at, so a prompt that is left open is seen by the
            // test too.
            watcher.prompts.emplace_back(kind, wrong);
            if (watcher.answers.empty()) {
                return;
            }
            // Taken from the queue now and carried into the timer by value, so each prompt keeps
            // its own answer even if another came before the timer ran. The timer has the session
            // as its context and is dropped if the session goes first.
            const std::optional<QString> answer = watcher.answers.front();
            watcher.answers.pop_front();
            // As a person would: later, from the event loop.
            QTimer::singleShot(0, raw, [raw, answer, kind] {
                // No answer means the person closed the prompt. Otherwise the kind of secret
                // decides which way it is handed in, as a PIN and a password have separate calls.
                if (!answer) {
                    raw->cancel();
                } else if (kind == SecretKind::Pin) {
                    raw->submitPin(*answer);
                } else {
                    raw->submitPassword(*answer);
                }
            });
        });
        QObject::connect(raw, &ReceiverSession::finished, raw, [&watcher](SessionEnd end) { watcher.end = end; });
        // Keeps which control failed and lets the reason go. The cases check that the list is
        // empty.
        QObject::connect(raw, &ReceiverSession::controlFailed, raw,
                         [&watcher](SessionControl control, SessionEnd) { watcher.failedControls.push_back(control); });
        // A guarded pointer that turns null when the test destroys the session, so journal() can
        // tell whether there is still one to ask.
        session_ = raw;
        watcher_ = &watcher;
        // Comes after all the connections, so that a signal emitted while starting is not missed.
        session->start();
        return session;
    }

    // Until the receiver reports the media, or the session ends.
    static bool playing(AirPlaySession& session, const Watcher& watcher, int milliseconds = 15000)
    {
        // The wait also stops when the session ends, so a failed attempt does not use up the whole
        // time. That is why the phase has to be checked once more: the wait succeeding does not
        // say which of the two happened.
        return waitUntil([&] { return session.state().phase == SessionPhase::Playing || watcher.end; }, milliseconds) &&
               session.state().phase == SessionPhase::Playing;
    }

    // Waits for the finished signal without judging the reason; the case compares that itself.
    static bool ended(const Watcher& watcher, int milliseconds = 15000)
    {
        return waitUntil([&] { return watcher.end.has_value(); }, milliseconds);
    }

    // What the double saw, for a failure's message.
    std::string journal()
    {
        std::string lines;
        if (session_ != nullptr) {
            lines += "\nsession phase " + std::to_string(static_cast<int>(session_->state().phase));
        }
        if (watcher_ != nullptr) {
            lines += ", " + describe(watcher_->end).toStdString();
        }
        // One line per request, in the form "POST /play -> 200". It lists what the fixture's first
        // double saw, not the ones a test launched beside it.
        lines += "\nthe double saw:";
        if (receiver_) {
            for (const QJsonValue& value : receiver_->requests()) {
                const QJsonObject record = value.toObject();
                lines += "\n  " + record.value("method").toString().toStdString() + ' ' +
                         record.value("path").toString().toStdString() + " -> " +
                         std::to_string(record.value("status").toInt());
            }
        }
        return lines;
    }

    // Stands in for the system's credential store. It is shared by all sessions of one test, so a
    // later session finds what an earlier one kept; it also counts how often a pairing was
    // forgotten.
    FakeCredentialStore store;
    std::unique_ptr<ReceiverDoubleProcess> receiver_;
    // The last session started, for journal(); not owned.
    QPointer<AirPlaySession> session_;
    // Not owned: points at the test's own watcher, the one given to the last session started.
    Watcher* watcher_ = nullptr;
};

// Current receivers: the session on the encrypted connection.

TEST_F(SessionTest, TransientPairingOpensTheSessionInTheOrderReceiversExpect)
{
    // The order of requests is judged at the end from the double's record, after the session has
    // run for a while. This way keep-alives, events and timing questions have had time to happen
    // and to go wrong.
    ReceiverDoubleProcess* double_ = startReceiver("hap", {{"kind", "appletv"}, {"duration", 60}, {"event_deadline", 1.0}});
    ASSERT_TRUE(double_);
    Watcher watcher;
    // Flags without a PIN: transient pairing.
    auto session = startSession(requestTo({{"flags", "0x44"}}), watcher);
    ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
    EXPECT_TRUE(watcher.prompts.empty());
    EXPECT_EQ(session->method(), airplay::PairingMethod::HapTransient);
    EXPECT_EQ(session->path(), AirPlaySession::Path::Encrypted);
    EXPECT_TRUE(store.kept.empty()) << "transient pairing leaves nothing to keep";

    // Keep-alives keep coming, and every request the receiver sends on the
    // event connection is answered, or the double would drop the session.
    ASSERT_TRUE(waitUntil([&] { return double_->requestsTo("POST", "/feedback").size() >= 2; }, 6000)) << journal();
    // Makes the double send one more request on demand, so the test does not depend on when it
    // would send one by itself.
    ASSERT_TRUE(double_->ask({{"do", "send_event"}, {"path", "/command"}}).isObject());
    // Two conditions in one: enough events have come, and the number answered equals the number
    // sent. An event still waiting for its answer keeps the loop going.
    ASSERT_TRUE(waitUntil([&] {
        const QJsonArray events = double_->events();
        return events.size() >= 2 && count(events, [](const QJsonObject& e) { return e.value("answered").toBool(); }) ==
                                         events.size();
    })) << journal();
    for (const QJsonValue& value : double_->events()) {
        const QJsonObject event = value.toObject();
        EXPECT_EQ(event.value("status").toInt(), 200);
        EXPECT_EQ(event.value("protocol").toString(), "RTSP/1.0");
        EXPECT_EQ(header(event, "audio-latency"), "0");
        // The answer must repeat the number of the question, or the receiver could not match the
        // two.
        EXPECT_EQ(header(event, "cseq").toInt(), event.value("cseq").toInt());
    }
    EXPECT_TRUE(double_->state().value("dropped").toArray().isEmpty());

    const QJsonArray requests = double_->requests();
    const int firstSetup = indexOf(requests, "POST", "/pair-setup");
    // Pairing is the very first thing sent. The record has its flags, so there is no need to ask
    // GET /info first.
    ASSERT_EQ(firstSetup, 0);
    EXPECT_EQ(header(requests[0].toObject(), "x-apple-hkp"), "4");
    const int setup = indexOf(requests, "SETUP", "rtsp://");
    const int feedback = indexOf(requests, "POST", "/feedback");
    const int record = indexOf(requests, "RECORD", "rtsp://");
    const int play = indexOf(requests, "POST", "/play");
    const int property = indexOf(requests, "PUT", "/setProperty?actionAtItemEnd");
    const int rate = indexOf(requests, "POST", "/rate?value=1.000000");
    const int info = indexOf(requests, "GET", "/playback-info");
    // The first occurrences must be in strictly rising order. The chain also catches a request
    // that was never sent: its index is -1, which breaks one of the comparisons. Keep-alives have
    // to begin before RECORD, not just at some time.
    EXPECT_TRUE(0 < setup && setup < feedback && feedback < record && record < play && play < property &&
                property < rate && rate < info)
        << setup << ' ' << feedback << ' ' << record << ' ' << play << ' ' << property << ' ' << rate << ' ' << info;
    // Encryption starts exactly at SETUP: the pairing requests before it are in the clear, and
    // from there on nothing may be. Comparing the flag with the position covers both directions.
    for (int index = 0; index < requests.size(); ++index) {
        const QJsonObject request = requests[index].toObject();
        EXPECT_EQ(request.value("encrypted").toBool(), index >= setup) << request.value("path").toString().toStdString();
    }

    const QJsonObject setupRecord = requests[setup].toObject();
    EXPECT_EQ(setupRecord.value("protocol").toString(), "RTSP/1.0");
    EXPECT_FALSE(header(setupRecord, "cseq").isEmpty());
    EXPECT_FALSE(header(setupRecord, "active-remote").isEmpty());
    EXPECT_FALSE(header(setupRecord, "dacp-id").isEmpty());
    // Two headers carry one identifier. They must be the same value and not two separately made
    // ones.
    EXPECT_EQ(header(setupRecord, "client-instance"), header(setupRecord, "dacp-id"));
    const QJsonObject fields = double_->sessions()[0].toObject().value("setup").toObject();
    EXPECT_EQ(fields.value("timingProtocol").toString(), "NTP");
    EXPECT_GT(fields.value("timingPort").toInt(), 0);
    // The id is written like a hardware address, six pairs of upper-case hex digits with colons
    // between them.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{2}(:[0-9A-F]{2}){5}$").match(fields.value("deviceID").toString()).hasMatch());
    EXPECT_TRUE(QRegularExpression("^[0-9A-F-]{36}$").match(fields.value("sessionUUID").toString()).hasMatch());
    for (const char* key : {"model", "osName", "osVersion", "sourceVersion"}) {
        EXPECT_FALSE(fields.value(key).toString().isEmpty()) << key;
    }

    const QJsonObject playRecord = requests[play].toObject();
    // Playback goes as HTTP/1.1 on the same encrypted connection where SETUP went as RTSP/1.0. The
    // framing belongs to the request and not to the connection.
    EXPECT_EQ(playRecord.value("protocol").toString(), "HTTP/1.1");
    const QJsonObject body = playRecord.value("plist").toObject();
    EXPECT_EQ(body.value("Content-Location").toString(), media);
    EXPECT_DOUBLE_EQ(body.value("Start-Position-Seconds").toDouble(), 12.5);
    EXPECT_EQ(body.value("streamType").toInt(), 1);
    EXPECT_EQ(body.value("mediaType").toString(), "file");
    EXPECT_EQ(header(playRecord, "x-apple-stream-id"), "1");
    EXPECT_EQ(header(playRecord, "content-type"), "application/x-apple-binary-plist");
    const QString sessionId = header(playRecord, "x-apple-session-id");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f-]{36}$").match(sessionId).hasMatch()) << sessionId.toStdString();
    // The uuid in the body and the session id in the header must agree. The header is in lower
    // case here, while the session's own uuid in SETUP is in upper case.
    EXPECT_EQ(body.value("uuid").toString(), sessionId);
    // The default of -1 keeps a missing value from passing as the 0 that is expected.
    EXPECT_EQ(requests[property].toObject().value("plist").toObject().value("value").toInt(-1), 0);

    // The receiver's NTP-style question on the port SETUP named was answered.
    ASSERT_TRUE(waitUntil([&] { return !double_->sessions()[0].toObject().value("timing_replies").toArray().isEmpty(); })) << journal();
    // The reply must give back the time stamp of the question. Without it the receiver could not
    // tell which question was answered.
    EXPECT_TRUE(double_->sessions()[0].toObject().value("timing_replies")[0].toObject().value("origin_matches").toBool());

    // /playback-info turned into state.
    EXPECT_EQ(session->state().duration, 60.0);
    // The media plays on while the test looks, so the position can be at the start asked for or
    // past it. The duration does not move and is compared exactly.
    EXPECT_GE(session->state().position, 12.5);
    EXPECT_FALSE(session->state().paused);
    EXPECT_FALSE(watcher.end) << describe(watcher.end).toStdString();
}

// The speed goes as the rate; the state says the rate the receiver then
// reports, which one that knows only play and pause keeps at 1. A pause and
// a resume keep the speed asked for.
TEST_F(SessionTest, TheRateIsAskedForAndWhatTheReceiverPlaysAtIsShown)
{
    // The two rows send the same requests and differ in what the receiver makes of them: asked for
    // 2, one plays at 2 and the other stays at 1.
    const struct {
        const char* what;
        QJsonArray manners;
        double plays;
    } cases[] = {{"takes the rate", {}, 2}, {"knows only play and pause", {"normal_rate_only"}, 1}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        ReceiverDoubleProcess* double_ =
            startReceiver("hap", {{"kind", "appletv"}, {"duration", 60}, {"manners", each.manners}});
        ASSERT_TRUE(double_);
        Watcher watcher;
        auto session = startSession(requestTo({{"flags", "0x44"}}), watcher);
        ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();

        session->setRate(2);
        // No events run between the call and this line, so the value can come from nowhere but the
        // call itself. The receiver has not been asked yet.
        EXPECT_DOUBLE_EQ(session->state().rate, 2) << "shown as asked while on its way";
        ASSERT_TRUE(waitUntil([&] { return double_->requestsTo("POST", "/rate?value=2.000000").size() == 1; })) << journal();
        // For the second row the shown rate has to fall back from the 2 asked for to the 1
        // reported, so this wait ends there only after the receiver's own word has arrived.
        ASSERT_TRUE(waitUntil([&] { return session->state().rate == each.plays; })) << journal();
        EXPECT_DOUBLE_EQ(double_->state().value("rate").toDouble(), each.plays);
        session->pause();
        ASSERT_TRUE(waitUntil([&] { return session->state().paused && double_->state().value("rate").toDouble() == 0; }))
            << journal();
        session->resume();
        // The second request for 2 also goes to the receiver that played at 1. The session
        // remembers the speed asked for, not the one it last saw.
        ASSERT_TRUE(waitUntil([&] { return double_->requestsTo("POST", "/rate?value=2.000000").size() == 2; }))
            << "the resume asks for the speed again" << journal();
        ASSERT_TRUE(waitUntil([&] { return !session->state().paused && session->state().rate == each.plays; }))
            << journal();
        EXPECT_TRUE(watcher.failedControls.empty());
        // Each row ends its session before the next one starts, because the next row replaces the
        // double this session talks to.
        session->stop();
        ASSERT_TRUE(ended(watcher, 8000)) << journal();
    }
}

TEST_F(SessionTest, PauseSeekResumeAndStopActOnTheEncryptedConnection)
{
    ReceiverDoubleProcess* double_ = startReceiver("hap", {{"kind", "appletv"}, {"duration", 60}});
    ASSERT_TRUE(double_);
    Watcher watcher;
    auto session = startSession(requestTo({{"flags", "0x44"}}), watcher);
    ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();

    session->pause();
    // Both sides are checked, as the session may show a control before the receiver has acted on
    // it. The double's rate of 0 is the proof that it did.
    ASSERT_TRUE(waitUntil([&] { return session->state().paused && double_->state().value("rate").toDouble() == 0; })) << journal();
    session->seekTo(30);
    // The media is paused, so the position holds still and the half second is room for rounding
    // and not for playing time.
    ASSERT_TRUE(waitUntil([&] { return std::abs(double_->state().value("position").toDouble() - 30) < 0.5; })) << journal();
    ASSERT_TRUE(waitUntil([&] { return std::abs(session->state().position - 30) < 0.5; })) << journal();
    session->resume();
    ASSERT_TRUE(waitUntil([&] { return !session->state().paused && double_->state().value("rate").toDouble() == 1; })) << journal();
    EXPECT_TRUE(watcher.failedControls.empty());

    session->stop();
    ASSERT_TRUE(ended(watcher, 8000)) << journal();
    EXPECT_EQ(watcher.end->reason, SessionEndReason::Stopped);
    // TEARDOWN closes the receiver's side before it records its answer.
    ASSERT_TRUE(waitUntil([&] {
        // The request appears in the record before its answer does, so a status of 0 means it is
        // not answered yet. Waiting for another value avoids reading a half-finished entry.
        const QJsonArray teardowns = double_->requestsTo("TEARDOWN", "rtsp://");
        return !teardowns.isEmpty() && teardowns[0].toObject().value("status").toInt() != 0;
    })) << journal();
    const QJsonArray requests = double_->requests();
    // The search for the pause begins at the first request for normal speed, the one that started
    // playback. Anything earlier would not be the pause this test made.
    const int rate = indexOf(requests, "POST", "/rate?value=0.000000", indexOf(requests, "POST", "/rate?value=1"));
    const int stop = indexOf(requests, "POST", "/stop");
    const int teardown = indexOf(requests, "TEARDOWN", "rtsp://");
    // An assertion, because the loop below uses these numbers as indexes and -1 would not be one.
    ASSERT_TRUE(rate >= 0 && rate < stop && stop < teardown) << rate << ' ' << stop << ' ' << teardown;
    for (const int index : {rate, stop, teardown}) {
        EXPECT_EQ(requests[index].toObject().value("status").toInt(), 200);
        EXPECT_TRUE(requests[index].toObject().value("encrypted").toBool());
    }
    EXPECT_TRUE(double_->sessions()[0].toObject().value("torn_down").toBool());
    // After the stop the receiver no longer holds a media address: it has really let go of the
    // video and has not merely paused.
    EXPECT_TRUE(double_->state().value("location").isNull());
}

// One conversation about a PIN or password: how the receiver behaves, what the person enters and
// how it must end. The two counts come from the double and show what really reached it, which the
// prompts alone cannot.
struct PairingCase {
    const char* name;
    QJsonObject options;
    std::map<std::string, std::string> txt;
    std::deque<std::optional<QString>> answers;
    // The exact sequence. The second prompt of a case must carry the flag for a wrong secret, or
    // the person would not learn why they are asked again.
    std::vector<Prompt> prompts;
    std::optional<SessionEnd> end;  // nothing: plays
    // How often the receiver put up a PIN. It is 0 for the password case, where the password takes
    // the PIN's place and nothing is shown.
    int pinsShown;
    // How many secrets the receiver itself refused. Entering "27a8" leaves it at 0, since that is
    // no PIN and is turned down without the receiver counting a failure; "1111" makes it 1.
    int failedPins;
};

// GoogleTest finds this function by the parameter's type and prints the name in its messages in
// place of the object's raw bytes.
void PrintTo(const PairingCase& example, std::ostream* out)
{
    *out << example.name;
}

class HomeKitPairingTest : public SessionTest, public testing::WithParamInterface<PairingCase> {};

TEST_P(HomeKitPairingTest, AsksForThePinUntilItIsRightOrTheReceiverRefuses)
{
    const PairingCase& example = GetParam();
    // A copy, because the parameter is shared and constant. The PIN is put in here so that the
    // rows do not repeat it.
    QJsonObject options = example.options;
    options.insert("pin", "2718");
    ReceiverDoubleProcess* double_ = startReceiver("hap", options);
    ASSERT_TRUE(double_);
    Watcher watcher;
    watcher.answers = example.answers;
    auto session = startSession(requestTo(example.txt), watcher);
    if (!example.end) {
        ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
        EXPECT_EQ(session->path(), AirPlaySession::Path::Encrypted);
        // Verified with the credentials just made, on a new connection.
        const QJsonArray verify = double_->requestsTo("POST", "/pair-verify");
        // Proves that the credentials were used and not just stored: pairing is followed by a
        // verify that names us as the controller.
        ASSERT_FALSE(verify.isEmpty());
        EXPECT_FALSE(verify.last().toObject().value("controller").toString().isEmpty());
        EXPECT_TRUE(double_->requestsTo("POST", "/play")[0].toObject().value("encrypted").toBool());
        ASSERT_EQ(store.kept.size(), 1u);
        // The prefix marks the kind of pairing, so stored HomeKit credentials can be told from
        // legacy ones, which begin with "legacy1:".
        EXPECT_TRUE(store.kept.begin()->second.startsWith("hap1:"));
    } else {
        ASSERT_TRUE(ended(watcher)) << journal();
        EXPECT_EQ(*watcher.end, *example.end) << describe(watcher.end).toStdString();
        // A pairing that did not complete leaves nothing behind, and the media address was not
        // sent to a receiver we never finished pairing with.
        EXPECT_TRUE(store.kept.empty());
        EXPECT_TRUE(double_->requestsTo("POST", "/play").isEmpty());
    }
    EXPECT_EQ(watcher.prompts, example.prompts);
    const QJsonObject state = double_->state();
    EXPECT_EQ(state.value("pin_shown").toInt(), example.pinsShown);
    EXPECT_EQ(state.value("failed_pins").toInt(), example.failedPins);
}

// The flag is false for a first question and true when the secret before it was refused. These
// four cover all pairs of the two kinds and the two flags.
const Prompt pin{SecretKind::Pin, false};
const Prompt pinAgain{SecretKind::Pin, true};
const Prompt password{SecretKind::Password, false};
const Prompt passwordAgain{SecretKind::Password, true};

// In back_off_after_a_wrong_pin the person gets a second prompt and the receiver shows a second
// PIN, yet the attempt ends with the 30 seconds the receiver asks for, even though "2718" is
// right. In password_in_the_pins_place the flags 0xc4 are 0x44 with 0x80 added, and that bit turns
// the prompt from a PIN into a password. In transient_refused_then_pin the prompt is a plain first
// one, as nobody had entered anything wrong.
INSTANTIATE_TEST_SUITE_P(
    Cases, HomeKitPairingTest,
    testing::Values(
        PairingCase{"right_pin", {{"kind", "appletv"}}, {}, {"2718"}, {pin}, std::nullopt, 1, 0},
        PairingCase{"wrong_then_right", {{"kind", "appletv"}}, {}, {"1111", "2718"}, {pin, pinAgain}, std::nullopt, 2, 1},
        PairingCase{"not_a_pin_then_right", {{"kind", "tv"}}, {}, {"27a8", "2718"}, {pin, pinAgain}, std::nullopt, 2, 0},
        PairingCase{"transient_refused_then_pin", {{"kind", "appletv"}, {"transient", false}}, {{"flags", "0x44"}},
                    {"2718"}, {pin}, std::nullopt, 1, 0},
        PairingCase{"password_in_the_pins_place", {{"kind", "appletv"}, {"password", "open sesame"}},
                    {{"flags", "0xc4"}}, {"open", "open sesame"}, {password, passwordAgain}, std::nullopt, 0, 1},
        PairingCase{"back_off_after_a_wrong_pin", {{"kind", "appletv"}, {"back_off_after", 1}, {"back_off", 30}}, {},
                    {"1111", "2718"}, {pin, pinAgain}, SessionEnd{SessionEndReason::BackOff, 0, 30}, 2, 1},
        PairingCase{"bad_m6_signature", {{"kind", "appletv"}, {"bad_setup_signature", true}}, {}, {"2718"}, {pin},
                    SessionEnd{SessionEndReason::BadSignature}, 1, 0},
        PairingCase{"max_peers", {{"kind", "roku"}, {"setup_refusal", "max-peers"}}, {}, {"2718"}, {pin},
                    SessionEnd{SessionEndReason::MaxPeers}, 1, 0},
        PairingCase{"max_tries", {{"kind", "appletv"}, {"setup_refusal", "max-tries"}}, {}, {"2718"}, {pin},
                    SessionEnd{SessionEndReason::MaxTries}, 1, 0},
        PairingCase{"busy", {{"kind", "appletv"}, {"setup_refusal", "busy"}}, {}, {"2718"}, {pin},
                    SessionEnd{SessionEndReason::Busy}, 1, 0},
        PairingCase{"unavailable", {{"kind", "appletv"}, {"setup_refusal", "unavailable"}}, {}, {"2718"}, {pin},
                    SessionEnd{SessionEndReason::Unavailable}, 1, 0},
        PairingCase{"cancelled", {{"kind", "appletv"}}, {}, {std::nullopt}, {pin},
                    SessionEnd{SessionEndReason::Cancelled}, 1, 0}),
    [](const testing::TestParamInfo<PairingCase>& info) { return std::string(info.param.name); });

TEST_F(SessionTest, StoredCredentialsAreVerifiedAndReplacedWhenTheReceiverForgetsThem)
{
    ReceiverDoubleProcess* double_ = startReceiver("hap", {{"kind", "appletv"}, {"pin", "2718"}});
    ASSERT_TRUE(double_);
    // All three sessions use this one request, so they see the same id, record and port, and the
    // second can find what the first has stored.
    const SessionRequest request = requestTo();
    {
        // The block ends the first session's life before the next begins. What carries over is
        // what the store kept.
        Watcher watcher;
        watcher.answers = {"2718"};
        auto session = startSession(request, watcher);
        ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
        session->stop();
        ASSERT_TRUE(ended(watcher)) << journal();
    }
    ASSERT_EQ(store.kept.size(), 1u);
    // A copy of the stored bytes, to tell later whether the credentials were replaced or merely
    // left alone.
    const QByteArray first = store.kept.begin()->second;

    // Again: verify with what was kept, no PIN.
    {
        Watcher watcher;
        auto session = startSession(request, watcher);
        ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
        EXPECT_TRUE(watcher.prompts.empty());
        session->stop();
        ASSERT_TRUE(ended(watcher)) << journal();
    }
    // Still 1 after two sessions: the second did not even make the receiver show a PIN.
    EXPECT_EQ(double_->state().value("pin_shown").toInt(), 1);
    EXPECT_EQ(store.forgets, 0);

    // The receiver was reset: verify fails, the credentials go, a PIN again.
    double_->ask({{"do", "forget_controllers"}});
    {
        // The answer is ready this time because the old credentials are no use to the receiver,
        // and the session has to fall back to the PIN without ending first.
        Watcher watcher;
        watcher.answers = {"2718"};
        auto session = startSession(request, watcher);
        ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
        // A first question and not a repeated one: credentials the receiver has forgotten are not
        // the person's mistake.
        EXPECT_EQ(watcher.prompts, std::vector<Prompt>{pin});
    }
    // Forgotten once and replaced. The single entry in the store shows that the new credentials
    // took the old ones' place and do not lie beside them.
    EXPECT_EQ(store.forgets, 1);
    ASSERT_EQ(store.kept.size(), 1u);
    EXPECT_NE(store.kept.begin()->second, first);
    EXPECT_EQ(double_->state().value("pin_shown").toInt(), 2);
}

TEST_F(SessionTest, AReceiverThatCannotProveItselfInVerifyEndsTheAttemptAndTheCredentialsStay)
{
    ReceiverDoubleProcess* double_ = startReceiver("hap", {{"kind", "appletv"}, {"pin", "2718"}});
    ASSERT_TRUE(double_);
    const SessionRequest request = requestTo();
    {
        Watcher watcher;
        watcher.answers = {"2718"};
        auto session = startSession(request, watcher);
        ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
    }
    // Switched on after the pairing, so the setup itself was sound and the bad signature first
    // appears in the verify.
    double_->ask({{"do", "set"}, {"name", "bad_verify_signature"}, {"value", true}});
    Watcher watcher;
    auto session = startSession(request, watcher);
    ASSERT_TRUE(ended(watcher)) << journal();
    EXPECT_EQ(watcher.end->reason, SessionEndReason::BadSignature);
    // Asking for a PIN here would start a new pairing with a receiver that has just failed to
    // prove who it is. The attempt ends instead, and what was kept stays for the real one.
    EXPECT_TRUE(watcher.prompts.empty());
    EXPECT_EQ(store.forgets, 0);
    EXPECT_EQ(store.kept.size(), 1u);
}

// What a failed pair-verify does to the pairing kept for a receiver. The
// receiver proves itself in M2, signed by the long-term key kept for it,
// before it learns who we are; only a refusal after that proof makes us
// forget the pairing (and pair again with the PIN). Anything that claims the
// receiver's id and refuses earlier, or cannot sign, or announces another
// kind of pairing, leaves the pairing as it was, and it still opens the
// receiver without a PIN afterwards.
struct VerifyRefusalCase {
    // Names the one who answers and how, and appears as the test's name.
    const char* name;
    // Who answers the verify: a second receiver claiming the paired one's id
    // (its announcement and its HomeKit identifier) with a long-term key of
    // its own, announcing this kind; nullptr: the paired receiver itself.
    const char* impostorKind;
    // Made by refuse() below. With an impostor it is part of its options from the start; for the
    // paired receiver it is set after the pairing, which would otherwise meet it too.
    QJsonObject refusal;  // its verify_refusal; empty: none
    // Empty where the attempt must end without a question. The legacy impostor does lead to a PIN
    // prompt, and the person's cancelling is what ends that case.
    std::vector<Prompt> prompts;
    std::optional<SessionEnd> end;  // nothing: the pairing was forgotten, made anew with the PIN, and plays
};

void PrintTo(const VerifyRefusalCase& example, std::ostream* out)
{
    *out << example.name;
}

class VerifyRefusalTest : public SessionTest, public testing::WithParamInterface<VerifyRefusalCase> {};

// Runs in three steps: pair properly, let somebody answer the next verify in the way of the case,
// then look at the store. When the pairing had to survive, a fourth step opens the real receiver
// with it, because unchanged bytes alone would not prove that it still works.
TEST_P(VerifyRefusalTest, OnlyAReceiverThatProvedItselfCanMakeUsForgetThePairing)
{
    const VerifyRefusalCase& example = GetParam();
    ReceiverDoubleProcess* paired = startReceiver("hap", {{"kind", "appletv"}, {"pin", "2718"}});
    ASSERT_TRUE(paired);
    const SessionRequest request = requestTo();
    {
        Watcher watcher;
        watcher.answers = {"2718"};
        auto session = startSession(request, watcher);
        ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
    }
    ASSERT_EQ(store.kept.size(), 1u);
    const QByteArray kept = store.kept.begin()->second;

    std::unique_ptr<ReceiverDoubleProcess> impostor;
    // Points at whoever answers the second session: the paired receiver unless an impostor is
    // started below.
    const ReceiverDoubleProcess* verifier = paired;
    if (example.impostorKind != nullptr) {
        QJsonObject options{{"kind", example.impostorKind}, {"pin", "2718"}};
        if (!example.refusal.isEmpty()) {
            options.insert("verify_refusal", example.refusal);
        }
        // Launched beside the paired double and not through startReceiver, which would replace the
        // one that is needed again at the end.
        impostor = launch("hap", options);
        ASSERT_TRUE(impostor);
        verifier = impostor.get();
    } else if (!example.refusal.isEmpty()) {
        // Checks the double's reply, since a setting it did not take would let the verify succeed
        // and the case would test nothing.
        ASSERT_TRUE(paired->ask({{"do", "set"}, {"name", "verify_refusal"}, {"value", example.refusal}}).toBool());
    }
    {
        Watcher watcher;
        // A PIN where pairing again is right; a refusal to give one elsewhere.
        watcher.answers = {example.end ? std::nullopt : std::optional<QString>(QStringLiteral("2718"))};
        // Carries the verifier's port and record but the same device id, as both requests are made
        // within one test. To the session this is the receiver it has paired with.
        auto session = startSession(requestTo(verifier, {}), watcher);
        if (example.end) {
            ASSERT_TRUE(ended(watcher)) << journal();
            EXPECT_EQ(*watcher.end, *example.end) << describe(watcher.end).toStdString();
        } else {
            ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
        }
        // Checked on both paths, so a needless question counts as a failure even if the session
        // ends with the right reason.
        EXPECT_EQ(watcher.prompts, example.prompts);
    }
    // One entry in either outcome: kept as it was, or forgotten and made anew.
    ASSERT_EQ(store.kept.size(), 1u);
    if (!example.end) {
        EXPECT_EQ(store.forgets, 1);
        EXPECT_NE(store.kept.begin()->second, kept) << "the new pairing should have replaced the old";
        // The pairing was replaced, so the steps that follow, which need the old one, do not
        // apply.
        return;
    }
    EXPECT_EQ(store.forgets, 0);
    EXPECT_EQ(store.kept.begin()->second, kept);
    // A null value takes the refusal back. Without this the paired receiver would go on refusing
    // and the last session could not play.
    ASSERT_TRUE(paired->ask({{"do", "set"}, {"name", "verify_refusal"}, {"value", QJsonValue()}}).toBool());
    Watcher watcher;
    auto session = startSession(request, watcher);
    ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
    // No prompt means that the session got in with the pairing from the first step.
    EXPECT_TRUE(watcher.prompts.empty());
}

// Describes one refusal for the double. The request is 1 or 3 for the two messages we send in a
// verify, and the key is either "error" for an error code in the pairing body or "status" for an
// HTTP status. For example, refuse(3, "error", 2, true) gives request 3, error 2 and once.
QJsonObject refuse(int request, const char* how, int value, bool once = false)
{
    QJsonObject refusal{{"request", request}, {QString::fromLatin1(how), value}};
    // A refusal that happens once lets the verify after the new pairing go through. The cases that
    // have to play at the end need this, as a lasting refusal would hit that verify as well.
    if (once) {
        refusal.insert("once", true);
    }
    return refusal;
}

// The same answer means different things at different moments. Error 2 to the first message ends
// the attempt and keeps the pairing, whoever sends it; to the third, after the receiver's proof,
// it makes us forget the pairing and ask for the PIN. Error 7 at that same point keeps the
// pairing, because a busy receiver has not said that it does not know us.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyRefusalTest,
    testing::Values(
        VerifyRefusalCase{"impostor_with_a_key_of_its_own", "appletv", {}, {}, SessionEnd{SessionEndReason::BadSignature}},
        VerifyRefusalCase{"impostor_answering_m1_with_an_authentication_error", "appletv", refuse(1, "error", 2), {},
                          SessionEnd{SessionEndReason::BadSignature}},
        VerifyRefusalCase{"impostor_answering_m1_with_470", "appletv", refuse(1, "status", 470), {},
                          SessionEnd{SessionEndReason::Refused, 470}},
        VerifyRefusalCase{"impostor_answering_m1_with_403", "appletv", refuse(1, "status", 403), {},
                          SessionEnd{SessionEndReason::Refused, 403}},
        VerifyRefusalCase{"impostor_announcing_legacy_pairing", "legacy", {}, {pin}, SessionEnd{SessionEndReason::Cancelled}},
        // Before its proof even the paired receiver's refusal is only a claim.
        VerifyRefusalCase{"receiver_refusing_before_its_proof", nullptr, refuse(1, "error", 2), {},
                          SessionEnd{SessionEndReason::BadSignature}},
        VerifyRefusalCase{"receiver_refusing_after_its_proof", nullptr, refuse(3, "error", 2, true), {pin}, std::nullopt},
        VerifyRefusalCase{"receiver_answering_m3_with_470", nullptr, refuse(3, "status", 470, true), {pin}, std::nullopt},
        VerifyRefusalCase{"receiver_busy_after_its_proof", nullptr, refuse(3, "error", 7), {},
                          SessionEnd{SessionEndReason::Busy}}),
    [](const testing::TestParamInfo<VerifyRefusalCase>& info) { return std::string(info.param.name); });

// Legacy pair-verify proves nothing about the receiver, so its refusal never
// forgets the pairing: it leads to PIN pairing, whose credentials replace the
// old ones only once it succeeds.
TEST_F(SessionTest, ARefusedLegacyVerifyPairsAgainAndKeepsThePairingUntilReplaced)
{
    // Follows one pairing through four sessions: made, met by an impostor, used again, and
    // replaced after a reset.
    ReceiverDoubleProcess* paired = startReceiver("hap", {{"kind", "legacy"}, {"pin", "0427"}});
    ASSERT_TRUE(paired);
    const SessionRequest request = requestTo();
    {
        Watcher watcher;
        watcher.answers = {"0427"};
        auto session = startSession(request, watcher);
        ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
    }
    ASSERT_EQ(store.kept.size(), 1u);
    const QByteArray kept = store.kept.begin()->second;

    // Another receiver claiming its id, which does not know our key.
    {
        // It has the same kind and, through requestTo, the same id, but a PIN of its own and no
        // knowledge of the first pairing.
        std::unique_ptr<ReceiverDoubleProcess> impostor = launch("hap", {{"kind", "legacy"}, {"pin", "9999"}});
        ASSERT_TRUE(impostor);
        Watcher watcher;
        // The person cancels, so no new pairing comes about. This is the moment at which the old
        // one could be lost if it had been dropped before its replacement existed.
        watcher.answers = {std::nullopt};
        auto session = startSession(requestTo(impostor.get(), {}), watcher);
        ASSERT_TRUE(ended(watcher)) << journal();
        EXPECT_EQ(watcher.end->reason, SessionEndReason::Cancelled) << describe(watcher.end).toStdString();
        EXPECT_EQ(watcher.prompts, std::vector<Prompt>{pin});
        // The verify was really tried and refused; the prompt did not come from skipping it.
        EXPECT_EQ(impostor->requestsTo("POST", "/pair-verify")[0].toObject().value("status").toInt(), 470);
    }
    EXPECT_EQ(store.forgets, 0);
    ASSERT_EQ(store.kept.size(), 1u);
    EXPECT_EQ(store.kept.begin()->second, kept);
    {
        // The pairing is tried on the real receiver, which still takes it without a PIN.
        Watcher watcher;
        auto session = startSession(request, watcher);
        ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
        EXPECT_TRUE(watcher.prompts.empty());
    }

    // The receiver itself was reset: the PIN it shows makes a new pairing.
    paired->ask({{"do", "forget_controllers"}});
    {
        Watcher watcher;
        watcher.answers = {"0427"};
        auto session = startSession(request, watcher);
        ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
        EXPECT_EQ(watcher.prompts, std::vector<Prompt>{pin});
    }
    // Still no forgetting, although the credentials differ now: the new ones were written over the
    // old. The HomeKit case above counts one forget in the same situation.
    EXPECT_EQ(store.forgets, 0);
    ASSERT_EQ(store.kept.size(), 1u);
    EXPECT_NE(store.kept.begin()->second, kept);
}

// A fault in a current receiver and the end it must lead to. Most faults are options the double
// starts with; dropping the session is the one that a case triggers itself.
struct FaultCase {
    const char* name;
    QJsonObject options;
    // Whether the test has to reach playback first and then tell the double to drop the session.
    // Otherwise the options alone bring the fault about.
    bool dropAfterPlaying;
    SessionEnd end;
    // How many /play requests the double must have seen. It shows that a refused /play is
    // repeated, and that the other faults do not cause a second one.
    int playRequests;
};

void PrintTo(const FaultCase& example, std::ostream* out)
{
    *out << example.name;
}

class CurrentReceiverFaultTest : public SessionTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(CurrentReceiverFaultTest, EndsWithTheReceiversReason)
{
    const FaultCase& example = GetParam();
    QJsonObject options = example.options;
    options.insert("kind", "appletv");
    ReceiverDoubleProcess* double_ = startReceiver("hap", options);
    ASSERT_TRUE(double_);
    Watcher watcher;
    auto session = startSession(requestTo({{"flags", "0x44"}}), watcher);
    if (example.dropAfterPlaying) {
        ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
        double_->ask({{"do", "drop_session"}});
    }
    // Longer than the usual wait, since repeated /play requests have a pause between them before
    // the session gives up.
    ASSERT_TRUE(ended(watcher, 20000)) << journal();
    // Compares the whole end and not just the reason, so the receiver's own number, such as -11828
    // or 503, must come through as well.
    EXPECT_EQ(*watcher.end, example.end) << describe(watcher.end).toStdString();
    EXPECT_EQ(double_->requestsTo("POST", "/play").size(), example.playRequests);
}

// Five failures are more than the session will try: it stops after three and reports the last
// status, 500. With two failures, as in a test further down, the third request is the one that
// plays.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurrentReceiverFaultTest,
    testing::Values(
        FaultCase{"dropped_while_playing", {}, true, {SessionEndReason::SessionDropped}, 1},
        FaultCase{"media_error", {{"playback_error", QJsonObject{{"code", -11828}, {"domain", "AVFoundationErrorDomain"}}}},
                  false, {SessionEndReason::MediaFailed, -11828}, 1},
        FaultCase{"play_refused_on_every_attempt", {{"play_failures", 5}}, false, {SessionEndReason::Refused, 500}, 3},
        FaultCase{"playback_info_refused", {{"playback_info_status", 503}}, false, {SessionEndReason::Refused, 503}, 1},
        FaultCase{"dropped_after_play", {{"drop_after_play", 0.3}}, false,
                  {SessionEndReason::SessionDropped}, 1}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(SessionTest, PairingSurvivesALeadingZeroByteInTheReceiversNumbers)
{
    // B with a leading zero byte, every time: where padded and stripped
    // hashing differ. Transient and PIN pairing both go through.
    ReceiverDoubleProcess* double_ = startReceiver("hap", {{"kind", "appletv"}, {"pin", "2718"}, {"srp_short_b", true},
                                                           {"srp_padding", "stripped"}, {"srp_wire", "padded"}});
    ASSERT_TRUE(double_);
    // 0x244 is 0x44 with 0x200 added, the bit that asks for a PIN. The transient round comes first
    // and leaves nothing in the store, so the second round has to go through the whole PIN
    // pairing.
    for (const std::string flags : {"0x44", "0x244"}) {
        Watcher watcher;
        watcher.answers = {"2718"};
        auto session = startSession(requestTo({{"flags", flags}}), watcher);
        ASSERT_TRUE(playing(*session, watcher)) << flags << describe(watcher.end).toStdString() << journal();
        // The answer is offered in both rounds, but the transient one must not use it.
        EXPECT_EQ(watcher.prompts.size(), flags == "0x44" ? 0u : 1u);
    }
}

TEST_F(SessionTest, ARefusedTransientPairingIsTriedOnceMoreBeforeAskingForAPin)
{
    // A receiver that hashes the other way, and a B that shows it: the
    // transient proof fails twice, then the person is asked.
    ReceiverDoubleProcess* double_ =
        startReceiver("hap", {{"kind", "appletv"}, {"srp_short_b", true}, {"srp_padding", "padded"}});
    ASSERT_TRUE(double_);
    // No answers are prepared, so the prompt stays open and the session goes no further. What has
    // been sent by then is just the transient attempts.
    Watcher watcher;
    auto session = startSession(requestTo({{"flags", "0x44"}}), watcher);
    ASSERT_TRUE(waitUntil([&] { return !watcher.prompts.empty() || watcher.end; })) << journal();
    EXPECT_EQ(watcher.prompts, std::vector<Prompt>{pin});
    const QJsonArray setups = double_->requestsTo("POST", "/pair-setup");
    // Transient requests carry the value 4 in this header. Two attempts of two messages make four,
    // and counting by the header leaves out what the PIN pairing sends to the same path.
    EXPECT_EQ(count(setups, [](const QJsonObject& r) { return header(r, "x-apple-hkp") == "4"; }), 4);  // M1, M3 twice
}

TEST_F(SessionTest, PlayAnswered500IsTriedAgainASecondLater)
{
    ReceiverDoubleProcess* double_ = startReceiver("hap", {{"kind", "appletv"}, {"play_failures", 2}});
    ASSERT_TRUE(double_);
    Watcher watcher;
    auto session = startSession(requestTo({{"flags", "0x44"}}), watcher);
    ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
    // Two failures and the one that was taken. The session plays, so the person does not learn of
    // the first two.
    EXPECT_EQ(double_->requestsTo("POST", "/play").size(), 3);
}

TEST_F(SessionTest, NoAnswerWithinTheDeadlineEndsTheAttempt)
{
    ReceiverDoubleProcess* double_ = startReceiver("hap", {{"kind", "appletv"}, {"stall", QJsonObject{{"/playback-info", 3600}}}});
    ASSERT_TRUE(double_);
    Watcher watcher;
    QElapsedTimer elapsed;
    auto session = startSession(requestTo({{"flags", "0x44"}}), watcher);
    // Waits until the request has reached the double, so that the clock started next measures the
    // silence and not the pairing before it.
    ASSERT_TRUE(waitUntil([&] { return !double_->requestsTo("GET", "/playback-info").isEmpty(); })) << journal();
    elapsed.start();
    ASSERT_TRUE(ended(watcher, 15000)) << journal();
    EXPECT_EQ(watcher.end->reason, SessionEndReason::NoAnswer);
    // The deadline is the receiver's to use up, not cut short.
    EXPECT_GE(elapsed.elapsed(), 4500);
}

// Legacy receivers with PIN pairing.

TEST_F(SessionTest, LegacyPinPairingThenPlaybackInTheClearAndAgainWithoutAPin)
{
    // Two sessions with one receiver: the first pairs and is driven, the second must get in with
    // what was kept.
    ReceiverDoubleProcess* double_ = startReceiver("hap", {{"kind", "legacy"}, {"pin", "0427"}});
    ASSERT_TRUE(double_);
    const SessionRequest request = requestTo();
    {
        Watcher watcher;
        // One wrong PIN first, so the way back to a new prompt is covered for legacy pairing too.
        watcher.answers = {"1111", "0427"};
        auto session = startSession(request, watcher);
        ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
        EXPECT_EQ(session->method(), airplay::PairingMethod::LegacyPin);
        EXPECT_EQ(session->path(), AirPlaySession::Path::LegacyPaired);
        EXPECT_EQ(watcher.prompts, (std::vector<Prompt>{pin, pinAgain}));
        const QJsonObject play = double_->requestsTo("POST", "/play")[0].toObject();
        // Legacy pairing proves who we are but does not encrypt what follows, so the double must
        // see the request in the clear.
        EXPECT_FALSE(play.value("encrypted").toBool());
        EXPECT_EQ(play.value("plist").toObject().value("Content-Location").toString(), media);
        ASSERT_EQ(store.kept.size(), 1u);
        // The prefix tells this kind from HomeKit credentials, which begin with "hap1:".
        EXPECT_TRUE(store.kept.begin()->second.startsWith("legacy1:"));
        // Controls go on the verified connection, in the clear.
        session->pause();
        // Looks at the double alone, because this part is about whether controls get through on
        // the verified connection.
        ASSERT_TRUE(waitUntil([&] { return double_->state().value("rate").toDouble() == 0; })) << journal();
        session->seekTo(4);
        ASSERT_TRUE(waitUntil([&] { return std::abs(double_->state().value("position").toDouble() - 4) < 0.5; }))
            << journal();
        EXPECT_EQ(double_->requestsTo("POST", "/scrub")[0].toObject().value("status").toInt(), 200);
        session->stop();
        ASSERT_TRUE(ended(watcher)) << journal();
        EXPECT_EQ(watcher.end->reason, SessionEndReason::Stopped);
        EXPECT_EQ(double_->requestsTo("POST", "/stop").size(), 1);
    }
    {
        Watcher watcher;
        auto session = startSession(request, watcher);
        ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
        EXPECT_TRUE(watcher.prompts.empty());
    }
    // Both belong to the first session, one for the wrong PIN and one for the right one. The
    // second session adds none.
    EXPECT_EQ(double_->state().value("pin_shown").toInt(), 2);
    // Two sessions with two verify requests each. The second session verifies again even though it
    // did not pair.
    EXPECT_EQ(double_->requestsTo("POST", "/pair-verify").size(), 4);
}

// Legacy receivers with passwords (HTTP Digest).

struct DigestCase {
    // A password receiver, what the person enters and what must follow. The same test reads all
    // rows and leaves early for those that expect an end.
    const char* name;
    QJsonObject options;
    std::deque<std::optional<QString>> answers;
    // Checked three times in a case that plays: at the start of playback, after several polls and
    // after a seek. The list must not grow between them, or the person would be asked for a
    // password already given.
    std::vector<Prompt> promptsBeforePlaying;
    std::optional<SessionEnd> end;  // nothing: plays
    // Set for receivers that change their nonce, where a 401 is an ordinary part of the exchange
    // and not a sign of a wrong password.
    bool rechallenged = false;      // 401s keep coming after the password was accepted
};

void PrintTo(const DigestCase& example, std::ostream* out)
{
    *out << example.name;
}

class DigestTest : public SessionTest, public testing::WithParamInterface<DigestCase> {};

// Plays against a receiver with a password and then goes through its record to see how the
// challenges were handled. The prompts show what the person went through; the record shows what it
// took on the wire.
TEST_P(DigestTest, AsksForThePasswordOnceAndAnswersEveryChallenge)
{
    const DigestCase& example = GetParam();
    QJsonObject options = example.options;
    options.insert("password", "open sesame");
    ReceiverDoubleProcess* double_ = startReceiver("legacy", options);
    ASSERT_TRUE(double_);
    Watcher watcher;
    watcher.answers = example.answers;
    // The record gives no hint of a password (no pw, no flag 0x80).
    auto session = startSession(requestTo(), watcher);
    if (example.end) {
        ASSERT_TRUE(ended(watcher)) << journal();
        EXPECT_EQ(*watcher.end, *example.end) << describe(watcher.end).toStdString();
        EXPECT_EQ(watcher.prompts, example.promptsBeforePlaying);
        return;
    }
    ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
    EXPECT_EQ(watcher.prompts, example.promptsBeforePlaying);
    // The method stays None, since the record gave no sign of a password. The prompt came from the
    // 401 and not from what was announced.
    EXPECT_EQ(session->method(), airplay::PairingMethod::None);
    // A few polls on, nobody was asked again, whatever the nonces did.
    ASSERT_TRUE(waitUntil([&] { return double_->requestsTo("GET", "/playback-info").size() >= 4; })) << journal();
    EXPECT_EQ(watcher.prompts, example.promptsBeforePlaying);
    const QJsonArray plays = double_->requestsTo("POST", "/play");
    // Looks at the last /play, because the ones before it may have been challenged.
    EXPECT_EQ(plays.last().toObject().value("status").toInt(), 200);
    // After the first accepted answer, challenges come only from a receiver
    // that changes its nonce, and each is answered at once.
    const QJsonArray requests = double_->requests();
    // Skips to the first request the receiver accepted with an authorization. Challenges before it
    // belong to finding the password and are not counted.
    int accepted = 0;
    while (accepted < requests.size() && !requests[accepted].toObject().value("authorized").toBool()) {
        ++accepted;
    }
    int challengesAfter = 0;
    for (int index = accepted; index < requests.size(); ++index) {
        const QJsonObject record = requests[index].toObject();
        if (record.value("status").toInt() == 401) {
            ++challengesAfter;
            // An assertion, because the entry after this one is read next. A challenge as the very
            // last entry would mean that it was not answered.
            ASSERT_LT(index + 1, requests.size());
            const QJsonObject retry = requests[index + 1].toObject();
            EXPECT_EQ(retry.value("path").toString(), record.value("path").toString());
            // The repeat may be challenged again when the nonce has changed once more. It may not
            // come back with any other refusal.
            EXPECT_TRUE(retry.value("authorized").toBool() || retry.value("status").toInt() == 401);
        }
    }
    if (example.rechallenged) {
        // At least two, so a receiver that changes its nonce has truly done so during the test.
        // The other receivers must not challenge at all once they have accepted us.
        EXPECT_GE(challengesAfter, 2);
    } else {
        EXPECT_EQ(challengesAfter, 0);
    }

    // A challenge at a request of its own (not /play) is answered too.
    session->seekTo(7);
    ASSERT_TRUE(waitUntil([&] { return std::abs(double_->state().value("position").toDouble() - 7) < 0.5; })) << journal();
    EXPECT_EQ(watcher.prompts, example.promptsBeforePlaying);
    EXPECT_TRUE(watcher.failedControls.empty());
    EXPECT_FALSE(watcher.end);
}

// The paths the double asks the password for. Requests to other paths go through without one,
// which lets a case choose where the first challenge comes.
const QJsonArray onlyPlay{"/play"};
const QJsonArray onlyScrub{"/scrub"};

// The two rotating rows differ in whether the receiver marks the old nonce as stale. Both expect a
// single prompt, so the session must not need that hint to know that the password is still right.
INSTANTIATE_TEST_SUITE_P(
    Cases, DigestTest,
    testing::Values(
        DigestCase{"every_request", {}, {"open sesame"}, {password}, std::nullopt},
        DigestCase{"only_play", {{"challenge_paths", onlyPlay}}, {"open sesame"}, {password}, std::nullopt},
        DigestCase{"rotating_nonce", {{"rotate_nonce", true}}, {"open sesame"}, {password}, std::nullopt, true},
        DigestCase{"rotating_nonce_marked_stale", {{"rotate_nonce", true}, {"stale", true}}, {"open sesame"},
                   {password}, std::nullopt, true},
        DigestCase{"wrong_then_right", {}, {"open says me", "open sesame"}, {password, passwordAgain}, std::nullopt},
        DigestCase{"cancelled", {}, {std::nullopt}, {password}, SessionEnd{SessionEndReason::Cancelled}},
        DigestCase{"cancelled_after_a_wrong_one", {}, {"nope", std::nullopt}, {password, passwordAgain},
                   SessionEnd{SessionEndReason::Cancelled}}),
    [](const testing::TestParamInfo<DigestCase>& info) { return std::string(info.param.name); });

TEST_F(SessionTest, AChallengeAtAControlIsAnsweredAndThatRequestRetried)
{
    ReceiverDoubleProcess* double_ = startReceiver("legacy", {{"password", "open sesame"}, {"challenge_paths", onlyScrub}});
    ASSERT_TRUE(double_);
    Watcher watcher;
    watcher.answers = {"open sesame"};
    auto session = startSession(requestTo(), watcher);
    ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
    // Playback started without a question, as just the scrub is protected. The first prompt
    // therefore comes in the middle of the video.
    EXPECT_TRUE(watcher.prompts.empty());
    session->seekTo(9);
    ASSERT_TRUE(waitUntil([&] { return std::abs(double_->state().value("position").toDouble() - 9) < 0.5; })) << journal();
    EXPECT_EQ(watcher.prompts, std::vector<Prompt>{password});
    const QJsonArray scrubs = double_->requestsTo("POST", "/scrub");
    // Exactly two: the one that was challenged and its repeat. The seek itself was asked for once.
    ASSERT_EQ(scrubs.size(), 2);
    EXPECT_EQ(scrubs[0].toObject().value("status").toInt(), 401);
    EXPECT_TRUE(scrubs[1].toObject().value("authorized").toBool());
    // The repeat has to go to the position of the original request, which was held back while the
    // person typed.
    EXPECT_EQ(scrubs[1].toObject().value("path").toString(), "/scrub?position=9.000000");
    // The video is playing, so the position moves on and a full second is allowed here.
    EXPECT_TRUE(waitUntil([&] { return std::abs(session->state().position - 9) < 1; }));
}

TEST_F(SessionTest, ARememberedPasswordIsOfferedWithoutAskingAndDroppedWhenRefused)
{
    ReceiverDoubleProcess* double_ = startReceiver("legacy", {{"password", "open sesame"}});
    ASSERT_TRUE(double_);
    // All three sessions use this request, so the remembered password applies to each of them.
    const SessionRequest request = requestTo();
    {
        Watcher watcher;
        watcher.answers = {"open sesame"};
        auto session = startSession(request, watcher);
        ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
    }
    {
        // No answers are prepared: if the session asked here, it would wait with an open prompt
        // and the check for playing would fail.
        Watcher watcher;
        auto session = startSession(request, watcher);
        ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
        EXPECT_TRUE(watcher.prompts.empty());
    }
    // The receiver's password changed: the remembered one is refused, and
    // the person is asked, told the one we had is wrong.
    double_->ask({{"do", "set"}, {"name", "password"}, {"value", "new door"}});
    // The new password is the first thing typed in this session.
    Watcher watcher;
    watcher.answers = {"new door"};
    auto session = startSession(request, watcher);
    ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
    // The one prompt already carries the flag for a wrong secret. The remembered password was
    // tried and refused, and the person is told so even though they have typed nothing in this
    // session.
    EXPECT_EQ(watcher.prompts, std::vector<Prompt>{passwordAgain});
}

// A remembered password goes only to the receiver it was typed for: the same
// announced id and key at the same port. A receiver announcing the same id,
// even with the same key, from another port, or the same port with another
// key or none, is asked afresh and sees no answer made from it; what the
// person gives that one is kept for it alone; and the first keeps its own.
TEST_F(SessionTest, ARememberedPasswordGoesOnlyToTheReceiverItWasTypedFor)
{
    ReceiverDoubleProcess* typedFor = startReceiver("legacy", {{"password", "open sesame"}});
    ASSERT_TRUE(typedFor);
    // With a password of its own, it would refuse an answer made from ours.
    std::unique_ptr<ReceiverDoubleProcess> impostor = launch("legacy", {{"password", "other door"}});
    ASSERT_TRUE(impostor);
    // Any text of a key's length will do; what matters is whether two records have the same one.
    const std::string key(64, 'a');
    const SessionRequest request = requestTo({{"pk", key}});
    {
        Watcher watcher;
        watcher.answers = {"open sesame"};
        auto session = startSession(request, watcher);
        ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
        EXPECT_EQ(watcher.prompts, std::vector<Prompt>{password});
    }
    // Each row is a receiver to visit after the first password was typed. The order counts: the
    // impostor is visited without an answer before the row that gives it its own password, since
    // after that row this same record would no longer bring up a question.
    const struct {
        const char* name;
        ReceiverDoubleProcess* target;
        std::map<std::string, std::string> txt;
        // Nothing makes the person cancel, which ends the session. The row with an answer shows
        // that the receiver can still be used with its own password.
        std::optional<QString> answer;  // to the question, when asked
        // Whether the remembered password should be used, so that no question comes. This holds
        // for the first row alone.
        bool offered;
    } examples[] = {
        {"the same receiver", typedFor, {{"pk", key}}, std::nullopt, true},
        {"the same id and key at another port", impostor.get(), {{"pk", key}}, std::nullopt, false},
        {"the same id and key at another port, given its own password", impostor.get(), {{"pk", key}},
         QStringLiteral("other door"), false},
        {"the same id at another port, no key", impostor.get(), {}, std::nullopt, false},
        {"the same id and port, another key", typedFor, {{"pk", std::string(64, 'b')}}, std::nullopt, false},
        {"the same id and port, no key", typedFor, {}, std::nullopt, false},
    };
    for (const auto& example : examples) {
        // The doubles live through all rows, so this marks where the record of this visit begins.
        const qsizetype before = example.target->requests().size();
        Watcher watcher;
        watcher.answers = {example.answer};
        auto session = startSession(requestTo(example.target, example.txt), watcher);
        if (example.offered || example.answer) {
            ASSERT_TRUE(playing(*session, watcher)) << example.name << describe(watcher.end).toStdString() << journal();
        } else {
            ASSERT_TRUE(ended(watcher)) << example.name << journal();
        }
        // A question here is a first one and not a repeat: the session must not claim that a
        // password was wrong when it had none for this receiver.
        EXPECT_EQ(watcher.prompts, example.offered ? std::vector<Prompt>{} : std::vector<Prompt>{password})
            << example.name;
        // Every answer it got was one it took: none was made from our password.
        const QJsonArray requests = example.target->requests();
        for (qsizetype index = before; index < requests.size(); ++index) {
            const QJsonObject record = requests[index].toObject();
            // Requests without an authorization are the ones that got the challenge. Those with
            // one must have been accepted, which an answer made from "open sesame" would not have
            // been at the impostor.
            if (!header(record, "authorization").isEmpty()) {
                EXPECT_EQ(record.value("verdict").toString(), "ok")
                    << example.name << ": " << record.value("path").toString().toStdString();
            }
        }
    }
    Watcher watcher;
    auto session = startSession(request, watcher);
    ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
    // Visiting the others has not disturbed what was remembered for the first.
    EXPECT_TRUE(watcher.prompts.empty());
}

TEST_F(SessionTest, LegacyPlaybackCarriesThePositionAndIsDriven)
{
    ReceiverDoubleProcess* double_ = startReceiver("legacy", {{"duration", 50}});
    ASSERT_TRUE(double_);
    Watcher watcher;
    SessionRequest request = requestTo();
    // A legacy receiver is given the start as a fraction too, and that can be worked out only if
    // the length is known beforehand: 12.5 of 50 seconds is 0.25.
    request.knownDuration = 50;
    auto session = startSession(request, watcher);
    ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
    EXPECT_EQ(session->path(), AirPlaySession::Path::Legacy);
    const QJsonObject play = double_->requestsTo("POST", "/play")[0].toObject();
    EXPECT_EQ(header(play, "user-agent"), "MediaControl/1.0");
    // The session id is in upper case here, unlike the lower-case one the encrypted path sends
    // with /play.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F-]{36}$").match(header(play, "x-apple-session-id")).hasMatch());
    const QJsonObject body = play.value("plist").toObject();
    EXPECT_EQ(body.value("Content-Location").toString(), media);
    EXPECT_DOUBLE_EQ(body.value("Start-Position-Seconds").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(body.value("Start-Position").toDouble(), 0.25);
    EXPECT_EQ(session->state().duration, 50.0);

    session->pause();
    ASSERT_TRUE(waitUntil([&] { return session->state().paused && double_->state().value("rate").toDouble() == 0; })) << journal();
    session->seekTo(5);
    ASSERT_TRUE(waitUntil([&] { return std::abs(double_->state().value("position").toDouble() - 5) < 0.5; })) << journal();
    session->resume();
    ASSERT_TRUE(waitUntil([&] { return !session->state().paused && double_->state().value("rate").toDouble() == 1; })) << journal();
    session->stop();
    ASSERT_TRUE(ended(watcher)) << journal();
    EXPECT_EQ(watcher.end->reason, SessionEndReason::Stopped);
    // One stop and no more, although stopping also ends the session.
    EXPECT_EQ(double_->requestsTo("POST", "/stop").size(), 1);
    EXPECT_TRUE(watcher.failedControls.empty());
}

TEST_F(SessionTest, ARefusedPlayEndsWithItsStatus)
{
    ReceiverDoubleProcess* double_ = startReceiver("legacy", {{"refuse", 453}});
    ASSERT_TRUE(double_);
    Watcher watcher;
    auto session = startSession(requestTo(), watcher);
    ASSERT_TRUE(ended(watcher)) << journal();
    // The receiver's status goes along with the reason. 453 is neither a challenge nor the 500
    // that is tried again, so the first refusal ends the attempt.
    EXPECT_EQ(*watcher.end, (SessionEnd{SessionEndReason::Refused, 453}));
}

TEST_F(SessionTest, ARecordWithoutFlagsIsCompletedFromInfo)
{
    // A current receiver: GET /info says it wants a PIN (flags 0x244).
    {
        ReceiverDoubleProcess* double_ = startReceiver("hap", {{"kind", "appletv"}, {"pin", "2718"}});
        ASSERT_TRUE(double_);
        Watcher watcher;
        // The empty value takes the flags out of the record, which leaves the session without the
        // bits that tell a PIN from transient pairing.
        auto session = startSession(requestTo({{"flags", ""}}), watcher);
        ASSERT_TRUE(waitUntil([&] { return !watcher.prompts.empty() || watcher.end; })) << journal();
        EXPECT_EQ(watcher.prompts, std::vector<Prompt>{pin}) << describe(watcher.end).toStdString();
        EXPECT_EQ(session->method(), airplay::PairingMethod::HapPin);
        // The question has to come before any pairing request, because its answer decides which
        // pairing to start.
        EXPECT_EQ(indexOf(double_->requests(), "GET", "/info"), 0);
    }
    // A legacy receiver without /info: the record's features are enough.
    {
        // Starting a second double replaces the first, whose session ended with the block above.
        ReceiverDoubleProcess* double_ = startReceiver("legacy");
        ASSERT_TRUE(double_);
        Watcher watcher;
        auto session = startSession(requestTo({{"flags", ""}}), watcher);
        ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
        EXPECT_EQ(session->method(), airplay::PairingMethod::None);
        // The 404 was seen and did not end the attempt. The session went on with the record it
        // had.
        EXPECT_EQ(double_->requestsTo("GET", "/info")[0].toObject().value("status").toInt(), 404);
    }
}

// Receivers written by others than Apple: how they frame and answer, and how
// they play.

const QStringList pairingPaths{"/pair-pin-start", "/pair-setup", "/pair-setup-pin", "/pair-verify"};

// Picks out the requests that belong to pairing, in the order they came. The path must match in
// full, unlike in indexOf, so /pair-setup and /pair-setup-pin are listed separately.
QJsonArray pairingRequests(ReceiverDoubleProcess& double_)
{
    QJsonArray found;
    for (const QJsonValue& value : double_.requests()) {
        if (pairingPaths.contains(value.toObject().value("path").toString())) {
            found.append(value);
        }
    }
    return found;
}

// The CSeq of every RTSP request counts up, across connections.
void expectCountingSequence(const QJsonArray& requests)
{
    // Goes through the requests of all connections in one run. Each RTSP number must be higher
    // than the one before, though gaps are allowed; HTTP requests must carry none and do not
    // affect the count.
    int last = 0;
    for (const QJsonValue& value : requests) {
        const QJsonObject request = value.toObject();
        if (request.value("protocol").toString() != "RTSP/1.0") {
            EXPECT_TRUE(header(request, "cseq").isEmpty()) << request.value("path").toString().toStdString();
            continue;
        }
        const int sequence = header(request, "cseq").toInt();
        EXPECT_GT(sequence, last) << request.value("method").toString().toStdString() << ' '
                                  << request.value("path").toString().toStdString();
        last = sequence;
    }
}

// Which framing a receiver takes for pairing. With the one refused first and the one taken after
// it, a row describes the whole sequence that is expected.
struct FramingCase {
    const char* name;
    QJsonObject options;  // the HomeKit double's
    std::map<std::string, std::string> txt;
    std::deque<std::optional<QString>> answers;
    // The framing of the one pairing request that was refused (404) or not
    // answered, first of all; nothing: none was.
    std::optional<QString> refused;
    // For a receiver that takes neither, this is the second framing tried.
    QString taken;                  // the framing of every other pairing request
    std::optional<SessionEnd> end;  // nothing: plays
};

void PrintTo(const FramingCase& example, std::ostream* out)
{
    *out << example.name;
}

class FramingTest : public SessionTest, public testing::WithParamInterface<FramingCase> {};

// Runs two sessions with one receiver. The first may spend one request on the wrong framing; the
// second must not, because the choice has been remembered. The receiver that takes neither is left
// after the first.
TEST_P(FramingTest, PairingGoesInTheFramingTheReceiverTakesWithOneFallback)
{
    const FramingCase& example = GetParam();
    ReceiverDoubleProcess* double_ = startReceiver("hap", example.options);
    ASSERT_TRUE(double_);
    AirPlaySession::Timings timings;
    timings.answerDeadline = 1500;  // what a silent receiver costs before the other framing
    // Used for both sessions, so that the second is recognised as the same receiver.
    const SessionRequest request = requestTo(example.txt);
    {
        Watcher watcher;
        watcher.answers = example.answers;
        auto session = startSession(request, watcher, timings);
        if (example.end) {
            ASSERT_TRUE(ended(watcher)) << journal();
            EXPECT_EQ(*watcher.end, *example.end) << describe(watcher.end).toStdString();
        } else {
            ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
            session->stop();
            ASSERT_TRUE(ended(watcher)) << journal();
        }
    }
    const QJsonArray pairing = pairingRequests(*double_);
    ASSERT_FALSE(pairing.isEmpty()) << journal();
    int index = 0;
    if (example.refused) {
        const QJsonObject first = pairing[0].toObject();
        EXPECT_EQ(first.value("protocol").toString(), *example.refused);
        // Covers both ways to be turned away, the 404 and the silence, without saying which one it
        // was.
        EXPECT_NE(first.value("status").toInt(), 200);
        // The loop below starts behind the refused request, so a second one in the wrong framing
        // would fail there.
        index = 1;
    }
    for (; index < pairing.size(); ++index) {
        EXPECT_EQ(pairing[index].toObject().value("protocol").toString(), example.taken)
            << index << ' ' << pairing[index].toObject().value("path").toString().toStdString();
    }
    if (example.end) {
        // One try in each framing, never more.
        EXPECT_EQ(pairing.size(), 2) << journal();
        return;
    }
    // Checked over the requests of the whole session and not only the pairing, since the number
    // must go on rising when a new connection is opened.
    expectCountingSequence(double_->requests());

    // The next session goes straight to the framing the receiver took.
    const qsizetype before = pairing.size();
    Watcher watcher;
    watcher.answers = example.answers;
    auto session = startSession(request, watcher, timings);
    ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
    const QJsonArray again = pairingRequests(*double_);
    // The second session has to send pairing requests of its own. With none, the loop after this
    // would check nothing and still pass.
    ASSERT_GT(again.size(), before);
    for (qsizetype later = before; later < again.size(); ++later) {
        EXPECT_EQ(again[later].toObject().value("protocol").toString(), example.taken) << later;
    }
}

const QJsonArray rtspOnly{"pairing_over_rtsp_only"};

// HomeKit rows begin with HTTP and legacy rows with RTSP, so the same receiver manner costs a
// refusal in one and none in the other: homekit_pin_over_rtsp_only has its first request refused,
// legacy_pin_over_rtsp_only has not. The last row takes both manners together, so the double
// refuses either framing and the 404 becomes the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, FramingTest,
    testing::Values(
        // HomeKit pairing starts as pyatv frames it for Apple TVs.
        FramingCase{"homekit_taken_over_http", {{"kind", "appletv"}}, {{"flags", "0x44"}}, {}, std::nullopt,
                    "HTTP/1.1", std::nullopt},
        FramingCase{"homekit_over_rtsp_only", {{"kind", "appletv"}, {"manners", rtspOnly}}, {{"flags", "0x44"}}, {},
                    QStringLiteral("HTTP/1.1"), "RTSP/1.0", std::nullopt},
        FramingCase{"homekit_pin_over_rtsp_only", {{"kind", "appletv"}, {"pin", "2718"}, {"manners", rtspOnly}}, {},
                    {"2718"}, QStringLiteral("HTTP/1.1"), "RTSP/1.0", std::nullopt},
        FramingCase{"homekit_silent_to_http", {{"kind", "appletv"}, {"manners", QJsonArray{"silent_to_http_pairing"}}},
                    {{"flags", "0x44"}}, {}, QStringLiteral("HTTP/1.1"), "RTSP/1.0", std::nullopt},
        // Legacy pairing starts as iOS frames it.
        FramingCase{"legacy_pin_over_rtsp_only", {{"kind", "legacy"}, {"pin", "0427"}, {"manners", rtspOnly}}, {},
                    {"0427"}, std::nullopt, "RTSP/1.0", std::nullopt},
        FramingCase{"legacy_pin_over_http_only",
                    {{"kind", "legacy"}, {"pin", "0427"}, {"manners", QJsonArray{"pairing_over_http_only"}}}, {},
                    {"0427"}, QStringLiteral("RTSP/1.0"), "HTTP/1.1", std::nullopt},
        FramingCase{"neither_framing",
                    {{"kind", "appletv"}, {"manners", QJsonArray{"pairing_over_rtsp_only", "pairing_over_http_only"}}},
                    {{"flags", "0x44"}}, {}, QStringLiteral("HTTP/1.1"), "RTSP/1.0",
                    SessionEnd{SessionEndReason::Refused, 404}}),
    [](const testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST_F(SessionTest, SetupIsSentOnceMoreInTheOtherFramingWhenRefusedAndTheSessionFollowsIt)
{
    ReceiverDoubleProcess* double_ =
        startReceiver("hap", {{"kind", "appletv"}, {"manners", QJsonArray{"session_over_http_only"}}});
    ASSERT_TRUE(double_);
    Watcher watcher;
    auto session = startSession(requestTo({{"flags", "0x44"}}), watcher);
    ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
    session->stop();
    ASSERT_TRUE(ended(watcher)) << journal();
    EXPECT_EQ(watcher.end->reason, SessionEndReason::Stopped);
    // The teardown may still be on its way when the session reports its end, and the loop below
    // expects to find it.
    ASSERT_TRUE(waitUntil([&] { return !double_->requestsTo("TEARDOWN", "rtsp://").isEmpty(); })) << journal();

    const QJsonArray setups = double_->requestsTo("SETUP", "rtsp://");
    // One refusal and one repeat. The second status is 200, so a third framing or a third try does
    // not come into it.
    ASSERT_EQ(setups.size(), 2) << journal();
    EXPECT_EQ(setups[0].toObject().value("protocol").toString(), "RTSP/1.0");
    EXPECT_EQ(setups[0].toObject().value("status").toInt(), 404);
    EXPECT_EQ(setups[1].toObject().value("protocol").toString(), "HTTP/1.1");
    EXPECT_EQ(setups[1].toObject().value("status").toInt(), 200);
    // These go out after SETUP has settled the framing. Not one of them may fall back to RTSP,
    // which is counted here as zero requests in any other protocol.
    for (const auto& [method, path] :
         {std::pair{"RECORD", "rtsp://"}, {"POST", "/feedback"}, {"TEARDOWN", "rtsp://"}}) {
        const QJsonArray sent = double_->requestsTo(method, path);
        ASSERT_FALSE(sent.isEmpty()) << method;
        EXPECT_EQ(count(sent, [](const QJsonObject& r) { return r.value("protocol").toString() != "HTTP/1.1"; }), 0)
            << method << ' ' << path;
    }
}

// Each manner, and the open receiver that has them all: the session plays
// from the asked position, pauses, seeks and resumes, and what it says is
// what the receiver does, read back after every control.
struct MannerCase {
    const char* name;
    const char* kind;  // the double: "legacy" (plain HTTP) or "hap"
    QJsonObject options;
    std::map<std::string, std::string> txt;
    std::deque<std::optional<QString>> answers;
    // It is 1 for a receiver that stays paused through a scrub. One that starts playing on a scrub
    // has to be paused a second time, which makes it 2.
    int pausesForOneScrub;  // /rate?value=0 sent for the pause before a scrub, and after it
};

void PrintTo(const MannerCase& example, std::ostream* out)
{
    *out << example.name;
}

class MannerTest : public SessionTest, public testing::WithParamInterface<MannerCase> {};

// Polling is put off so far that it does not happen during the test after the first time. Every
// later change in the session's state must then come from the read-back that follows a control,
// which is the thing tested here.
TEST_P(MannerTest, PlaysPausesSeeksAndShowsWhatTheReceiverDoes)
{
    const MannerCase& example = GetParam();
    QJsonObject options = example.options;
    options.insert("duration", 60);
    ReceiverDoubleProcess* double_ = startReceiver(example.kind, options);
    ASSERT_TRUE(double_);
    AirPlaySession::Timings timings;
    // The session's state comes from read-backs alone, but for the first poll.
    timings.pollInterval = 600000;
    Watcher watcher;
    watcher.answers = example.answers;
    auto session = startSession(requestTo(example.txt), watcher, timings);
    ASSERT_TRUE(playing(*session, watcher)) << describe(watcher.end).toStdString() << journal();
    // As many prompts as there are answers. The open receiver announces a password but has no
    // answers prepared, so it must not lead to a question at all.
    EXPECT_EQ(watcher.prompts.size(), example.answers.size());

    // The last /play is the one that was taken, whatever came before it.
    const QJsonObject play = double_->requestsTo("POST", "/play").last().toObject();
    EXPECT_EQ(play.value("protocol").toString(), "HTTP/1.1");
    EXPECT_EQ(play.value("status").toInt(), 200);
    EXPECT_DOUBLE_EQ(play.value("plist").toObject().value("Start-Position-Seconds").toDouble(), 12.5);
    // A receiver with the manner uuid_required refuses a /play without this field, so its value is
    // checked for all the rows.
    EXPECT_EQ(play.value("plist").toObject().value("uuid").toString(), header(play, "x-apple-session-id"));
    EXPECT_TRUE(QRegularExpression("^0x[0-9a-f]{12}$").match(header(play, "x-apple-device-id")).hasMatch())
        << header(play, "x-apple-device-id").toStdString();

    // Paused first, so that a receiver which starts playing on a scrub shows itself in the next
    // step.
    session->pause();
    ASSERT_TRUE(waitUntil([&] { return double_->state().value("rate").toDouble() == 0 && session->state().paused; }))
        << journal();
    session->seekTo(30);
    // Read back: at 30 and paused, on the receiver and in the session alike.
    ASSERT_TRUE(waitUntil([&] {
        const QJsonObject state = double_->state();
        // The rate must be 0 again after the scrub, and the number of pause requests must be
        // exactly the one of the row. A needless second pause to a receiver that stayed paused
        // fails here as well.
        return state.value("rate").toDouble() == 0 && std::abs(state.value("position").toDouble() - 30) < 0.5 &&
               double_->requestsTo("POST", "/rate?value=0").size() == example.pausesForOneScrub;
    })) << journal();
    // ...and the session's state is the one read back after the last control.
    ASSERT_TRUE(waitUntil([&] {
        const QJsonArray requests = double_->requests();
        // Looks for the last request that changes playback, and then for a poll that came after it
        // and was answered. A poll sent before the control would describe the state of things
        // before it.
        int lastControl = -1;
        for (int index = 0; index < requests.size(); ++index) {
            const QString path = requests[index].toObject().value("path").toString();
            if (path.startsWith("/scrub") || path.startsWith("/rate")) {
                lastControl = index;
            }
        }
        const int readBack = indexOf(requests, "GET", "/playback-info", lastControl + 1);
        // The state is compared once the read-back exists, so the position near 30 is what the
        // receiver said and not just what was asked of it.
        return readBack >= 0 && requests[readBack].toObject().value("status").toInt() == 200 &&
               session->state().paused && std::abs(session->state().position - 30) < 0.5;
    })) << journal();

    session->resume();
    ASSERT_TRUE(waitUntil([&] { return double_->state().value("rate").toDouble() == 1 && !session->state().paused; }))
        << journal();
    EXPECT_TRUE(watcher.failedControls.empty());
    // Every URL-video request in HTTP/1.1, whatever the pairing was framed in.
    for (const QJsonValue& value : double_->requests()) {
        const QJsonObject request = value.toObject();
        // The query is cut off before comparing, so "/rate?value=0.000000" counts as /rate.
        if (QStringList{"/play", "/rate", "/scrub", "/playback-info", "/stop"}.contains(
                request.value("path").toString().section('?', 0, 0))) {
            EXPECT_EQ(request.value("protocol").toString(), "HTTP/1.1")
                << request.value("path").toString().toStdString();
        }
    }
    session->stop();
    ASSERT_TRUE(ended(watcher)) << journal();
    EXPECT_EQ(watcher.end->reason, SessionEndReason::Stopped) << describe(watcher.end).toStdString();
    // The session can report its end before the double has handled the stop, so this waits for it.
    EXPECT_TRUE(waitUntil([&] { return double_->state().value("location").isNull(); })) << journal();
}

// The open receiver for Linux, as it announces itself with and without a PIN.
const std::map<std::string, std::string> openReceiverTxt{
    {"features", "0x527FFEF7,0x0"}, {"flags", "0x4"}, {"pw", "true"}, {"model", "AppleTV3,2"}, {"srcvers", "220.68"}};
// The three manners in which this receiver differs when it has no PIN. The list below adds that it
// takes pairing over RTSP alone.
const QJsonArray openReceiver{"uuid_required", "bodyless_answers", "scrub_plays"};
const QJsonArray openReceiverWithPin{"uuid_required", "bodyless_answers", "scrub_plays", "pairing_over_rtsp_only"};

// The rows whose manners include scrub_plays are the ones that expect two pauses; all others
// expect one. The combined receivers come last in their kind of trouble: they have the single
// manners at the same time, so a remedy for one must not get in the way of another.
INSTANTIATE_TEST_SUITE_P(
    Cases, MannerTest,
    testing::Values(
        MannerCase{"legacy_plain", "legacy", {}, {}, {}, 1},
        MannerCase{"legacy_uuid_required", "legacy", {{"manners", QJsonArray{"uuid_required"}}}, {}, {}, 1},
        MannerCase{"legacy_bodyless_answers", "legacy", {{"manners", QJsonArray{"bodyless_answers"}}}, {}, {}, 1},
        MannerCase{"legacy_scrub_plays", "legacy", {{"manners", QJsonArray{"scrub_plays"}}}, {}, {}, 2},
        // It announces a password and never asks for it on these requests.
        MannerCase{"open_receiver", "legacy", {{"manners", openReceiver}, {"txt", QJsonObject{}}}, openReceiverTxt, {},
                   2},
        MannerCase{"open_receiver_with_its_pin", "hap",
                   {{"kind", "legacy"}, {"pin", "0427"}, {"manners", openReceiverWithPin}}, {}, {"0427"}, 2},
        MannerCase{"homekit_bodyless_answers", "hap",
                   {{"kind", "appletv"}, {"manners", QJsonArray{"bodyless_answers"}}}, {{"flags", "0x44"}}, {}, 1},
        MannerCase{"homekit_scrub_plays", "hap", {{"kind", "appletv"}, {"manners", QJsonArray{"scrub_plays"}}},
                   {{"flags", "0x44"}}, {}, 2}),
    [](const testing::TestParamInfo<MannerCase>& info) { return std::string(info.param.name); });

// Without a receiver at all.

TEST_F(SessionTest, ReceiversThatCannotBeUsedEndAtOnce)
{
    // Opens a port to learn a free number from the system and closes it again, so that a
    // connection to it finds nobody listening.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 nobody = closed.serverPort();
    closed.close();
    // The reasons are told apart by the record alone, as all rows use the same dead port. The
    // first two must therefore be decided before a connection is tried, or they would end as
    // Unreachable too.
    const struct {
        const char* name;
        std::map<std::string, std::string> txt;
        SessionEndReason reason;
    } examples[] = {
        {"no video", {{"features", "0x4A7FFFF6,0x1E"}, {"flags", "0x44"}}, SessionEndReason::CannotPlayVideo},
        {"access control", {{"features", "0x5A7FDFD5,0x3C155FDE"}, {"flags", "0x44"}, {"acl", "1"}},
         SessionEndReason::PairingDisabled},
        {"nobody listening", {{"features", "0x5A7FFFF7,0x1E"}, {"flags", "0x44"}}, SessionEndReason::Unreachable},
    };
    for (const auto& example : examples) {
        // No double was started for this test, so the request has the placeholder port, replaced
        // on the next line, and nothing in its record but the row's entries and the id.
        SessionRequest request = requestTo(example.txt);
        request.port = nobody;
        Watcher watcher;
        auto session = startSession(request, watcher);
        // The session is created and then ends through its signal. A receiver that cannot be used
        // is reported that way, unlike the malformed requests of the next test, for which no
        // session is made.
        ASSERT_TRUE(ended(watcher)) << example.name;
        EXPECT_EQ(watcher.end->reason, example.reason) << example.name << ": " << describe(watcher.end).toStdString();
    }
}

TEST(AirPlaySessionCreate, RefusesWhatCannotBeTried)
{
    FakeCredentialStore store;
    // Fills in just the three things create() is tested on. The rest of the request stays at its
    // defaults, so a missing name or record does not keep a session from being made.
    const auto request = [](QString address, quint16 port, QString media) {
        SessionRequest made;
        made.address = std::move(address);
        made.port = port;
        made.mediaAddress = std::move(media);
        return made;
    };
    // Nothing is started here, so no receiver is needed. The two accepted requests show that IPv4
    // and IPv6 addresses and both http and https media are allowed.
    EXPECT_TRUE(AirPlaySession::create(request("127.0.0.1", 7000, "https://example.org/a.mp4"), store));
    EXPECT_TRUE(AirPlaySession::create(request("::1", 7000, "http://example.org/a.mp4"), store));
    // Each refused request differs from the first accepted one in a single thing: a host name
    // where an address is needed, port 0, a file address as media, and no media at all.
    EXPECT_FALSE(AirPlaySession::create(request("living-room.local", 7000, "https://example.org/a.mp4"), store));
    EXPECT_FALSE(AirPlaySession::create(request("127.0.0.1", 0, "https://example.org/a.mp4"), store));
    EXPECT_FALSE(AirPlaySession::create(request("127.0.0.1", 7000, "file:///etc/passwd"), store));
    EXPECT_FALSE(AirPlaySession::create(request("127.0.0.1", 7000, ""), store));
}

}  // namespace
