#pragma once

#include "platform/desktop/airplay/discovery/AirPlayBrowser.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace desktop {

// The AirPlay receivers the router and the route picker may offer: those on
// the network (AirPlayDirectory), or a fixed set in tests. Main thread only.
class ReceiverDirectory : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Receivers that can play video by address.
    virtual QList<airplay::AirPlayReceiver> receivers() const = 0;
    virtual std::optional<airplay::AirPlayReceiver> receiver(const QString& serviceName) const = 0;

signals:
    void receiversChanged();
};

}  // namespace desktop
