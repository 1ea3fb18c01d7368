/*
 * Passes lookups and change signals from the one AirPlay browser through the ReceiverDirectory
 * interface, keeping no list of its own.
 */
#include "platform/desktop/routing/AirPlayDirectory.h"

namespace desktop {

AirPlayDirectory& AirPlayDirectory::shared()
{
    // Lives to the end of the process, as the browser does.
    static AirPlayDirectory* const directory = new AirPlayDirectory;
    return *directory;
}

AirPlayDirectory::AirPlayDirectory()
{
    // Signal to signal: a change in the browser's list is sent on as the directory's own.
    connect(&airplay::AirPlayBrowser::shared(), &airplay::AirPlayBrowser::receiversChanged, this,
            &ReceiverDirectory::receiversChanged);
}

QList<airplay::AirPlayReceiver> AirPlayDirectory::receivers() const
{
    return airplay::AirPlayBrowser::shared().receivers();
}

std::optional<airplay::AirPlayReceiver> AirPlayDirectory::receiver(const QString& serviceName) const
{
    return airplay::AirPlayBrowser::shared().receiver(serviceName);
}

}  // namespace desktop
