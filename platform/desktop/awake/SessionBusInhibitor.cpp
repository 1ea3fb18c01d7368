/*
 * Holds off idleness through a D-Bus service, without blocking on an answer. setHeld records the
 * wish, and sync() compares it with what is held and sends at most one request to close the gap.
 * The first wish starts a probe for the portal, then for the screen saver service, and the one
 * found is used from then on. Each successful answer leads back to sync(), so a wish that changed
 * in the meantime is still met. When neither service can be used, unavailable() is emitted and the
 * object stays idle.
 */
#include "platform/desktop/awake/SessionBusInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace desktop {

namespace {

constexpr auto kPortalName = "org.freedesktop.portal.Desktop";
constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";
constexpr auto kPortalInhibit = "org.freedesktop.portal.Inhibit";
constexpr auto kPortalRequest = "org.freedesktop.portal.Request";
// The portal's flag for idleness; the others (logout, user switch, suspend)
// are not the player's to hold off.
constexpr std::uint32_t kPortalIdle = 8;
constexpr auto kScreenSaverName = "org.freedesktop.ScreenSaver";
constexpr auto kScreenSaverPath = "/org/freedesktop/ScreenSaver";

QDBusMessage call(const char* service, const char* path, const char* interface, const char* method,
                  const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                          QLatin1String(interface), QLatin1String(method));
    message.setArguments(arguments);
    // A service that is not running stays so: a player has no business
    // starting the desktop's daemons.
    message.setAutoStartService(false);
    return message;
}

template <typename Handler>
void whenAnswered(QObject* context, const QDBusPendingCall& pending, Handler handler)
{
    // The watcher is a child of the context, so when the context is destroyed the pending answer
    // is dropped and the handler never runs on a dead object.
    auto* watcher = new QDBusPendingCallWatcher(pending, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [handler = std::move(handler)](QDBusPendingCallWatcher* finished) {
                         // Deleted later, since the watcher is still emitting the signal being
                         // handled here.
                         finished->deleteLater();
                         handler(*finished);
                     });
}

}  // namespace

SessionBusInhibitor::SessionBusInhibitor() = default;

SessionBusInhibitor::~SessionBusInhibitor()
{
    // Not waited for: the service also ends it as the helper leaves the bus.
    wanted_ = false;
    if (held_ && !inFlight_) {
        release();
    }
}

void SessionBusInhibitor::setHeld(bool held)
{
    wanted_ = held;
    sync();
}

void SessionBusInhibitor::sync()
{
    switch (service_) {
    case Service::Unknown:
        if (wanted_) {
            probe(Service::Portal);
        }
        return;
    case Service::Probing:
    case Service::None:
        // While probing, the wish is only recorded, and the probe's answer calls sync() again.
        // After None there is nobody left to ask.
        return;
    case Service::Portal:
    case Service::ScreenSaver:
        break;
    }
    if (inFlight_) {
        return;  // sync() again once the answer is in
    }
    if (wanted_ && !held_) {
        inhibit();
    } else if (!wanted_ && held_) {
        release();
    }
}

// Tries one candidate and moves to the next from the answer. With no portal but a running screen
// saver service, service_ goes from Unknown to Probing, stays there for the second question, and
// ends as ScreenSaver.
void SessionBusInhibitor::probe(Service candidate)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        giveUp();
        return;
    }
    service_ = Service::Probing;
    const char* name = candidate == Service::Portal ? kPortalName : kScreenSaverName;
    // The question goes to the bus daemon itself, so asking does not start the service. An error
    // reply is not valid and counts as not owned.
    whenAnswered(this,
                 bus.asyncCall(call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", {QString::fromLatin1(name)})),
                 [this, candidate](const QDBusPendingCallWatcher& answer) {
                     const QDBusPendingReply<bool> owned = answer;
                     if (owned.isValid() && owned.value()) {
                         service_ = candidate;
                         sync();
                     } else if (candidate == Service::Portal) {
                         probe(Service::ScreenSaver);
                     } else {
                         giveUp();
                     }
                 });
}

void SessionBusInhibitor::inhibit()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    inFlight_ = true;
    // Kept for the answer, whose type depends on the service asked: the portal returns the object
    // path of a request, the screen saver a numeric cookie. Each is what release() later needs to
    // end the inhibition.
    const Service service = service_;
    const QDBusMessage message =
        service == Service::Portal
            ? call(kPortalName, kPortalPath, kPortalInhibit, "Inhibit",
                   {QString(), QVariant::fromValue(kPortalIdle),
                    QVariantMap{{QStringLiteral("reason"), QString::fromLatin1(kReason)}}})
            : call(kScreenSaverName, kScreenSaverPath, kScreenSaverName, "Inhibit",
                   {QStringLiteral("tormalune-airplay"), QString::fromLatin1(kReason)});
    whenAnswered(this, bus.asyncCall(message), [this, service](const QDBusPendingCallWatcher& answer) {
        inFlight_ = false;
        if (answer.isError()) {
            // The service went, or refuses: the screen saver takes over below.
            giveUp();
            return;
        }
        if (service == Service::Portal) {
            request_ = QDBusPendingReply<QDBusObjectPath>(answer).value();
        } else {
            cookie_ = QDBusPendingReply<std::uint32_t>(answer).value();
        }
        held_ = true;
        // If setHeld(false) came while the request was under way, sync() returned early then. Now
        // it finds held_ true and wanted_ false, and releases at once.
        sync();
    });
}

void SessionBusInhibitor::release()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (service_ == Service::Portal) {
        // The portal has no call that takes the inhibition back by number: closing the request
        // object ends it.
        bus.send(call(kPortalName, request_.path().toLatin1().constData(), kPortalRequest, "Close"));
    } else {
        bus.send(call(kScreenSaverName, kScreenSaverPath, kScreenSaverName, "UnInhibit",
                      {QVariant::fromValue(cookie_)}));
    }
    // Cleared without waiting for a reply, so a new wish can send the next Inhibit straight away.
    held_ = false;
}

void SessionBusInhibitor::giveUp()
{
    if (service_ == Service::None) {
        return;
    }
    // Final, as no path leads out of None. It is set before the signal, so that a slot calling
    // setHeld finds the object already idle, and the check above keeps the signal to a single
    // emission.
    service_ = Service::None;
    held_ = false;
    emit unavailable();
}

}  // namespace desktop
