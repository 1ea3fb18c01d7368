#pragma once

#include "platform/desktop/airplay/protocol/AirPlayProtocol.h"

#include <QList>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

struct AvahiClient;
struct AvahiServiceBrowser;
struct AvahiServiceResolver;

namespace desktop::airplay {

// A display on the network that takes video by URL.
struct AirPlayReceiver {
    // The DNS-SD instance name, as announced: unique on the network, and how
    // the receiver is found again. Never shown: it may hold anything.
    QString serviceName;
    // The name people see: the instance name as plain text (see peerText),
    // or "Unnamed display". Two receivers may show the same one.
    QString name;
    // Its model as it announces it ("AppleTV11,1"), as plain text; may be empty.
    QString model;
    QString address;   // numeric, IPv4 or IPv6
    quint16 port = 0;
    airplay::Capabilities capabilities;
    std::map<std::string, std::string> txt;  // as announced, for the session's choice of the way in
};

// Follows the AirPlay receivers on the network through the system's Avahi
// daemon (DNS-SD, "_airplay._tcp"), live. Main thread only; Avahi's callbacks
// arrive through the Qt event loop. Without a daemon the list stays empty and
// the browser connects once one appears.
class AirPlayBrowser final : public QObject {
    Q_OBJECT

public:
    // The process's one browser, started on first use.
    static AirPlayBrowser& shared();
    ~AirPlayBrowser() override;

    // Receivers that can play video by address, by service name.
    QList<AirPlayReceiver> receivers() const;
    std::optional<AirPlayReceiver> receiver(const QString& serviceName) const;

signals:
    void receiversChanged();

private:
    AirPlayBrowser();
    struct Callbacks;
    friend struct Callbacks;

    void start();
    void stopBrowsing();

    AvahiClient* client_ = nullptr;
    AvahiServiceBrowser* browser_ = nullptr;
    // One entry per announcement: a receiver seen on several interfaces or
    // protocols is one receiver, listed while any announcement lasts.
    struct Announcement {
        int interface;
        int protocol;
        QString name;
        QString domain;
        std::optional<AirPlayReceiver> resolved;
        // Kept while the announcement lasts: a receiver that restarts on
        // another port, or changes its record, is announced again under the
        // same name without the browser ever reporting it gone, and only a
        // live resolver hears of the new port.
        AvahiServiceResolver* resolver = nullptr;
    };
    std::map<std::tuple<int, int, QString, QString>, Announcement> announcements_;
};

}  // namespace desktop::airplay
