#pragma once

#include "platform/desktop/airplay/discovery/AirPlayReceiver.h"

#include <QList>
#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <tuple>

struct AvahiClient;
struct AvahiServiceBrowser;
struct AvahiServiceResolver;

namespace desktop::airplay {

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
