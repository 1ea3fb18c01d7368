#pragma once

#include "platform/desktop/routing/ReceiverDirectory.h"

namespace desktop {

// The receivers on the network, as the process's one AirPlay browser finds
// them. Main thread only.
class AirPlayDirectory final : public ReceiverDirectory {
    Q_OBJECT

public:
    // The process's one directory, made with the browser on first use.
    static AirPlayDirectory& shared();

    QList<airplay::AirPlayReceiver> receivers() const override;
    std::optional<airplay::AirPlayReceiver> receiver(const QString& serviceName) const override;

private:
    AirPlayDirectory();
};

}  // namespace desktop
