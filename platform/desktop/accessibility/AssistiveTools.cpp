#include "platform/desktop/accessibility/AssistiveTools.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>
#include <QtGui/private/qspiaccessiblebridge_p.h>

namespace desktop {

namespace {

// Qt 6.4's AT-SPI bridge sends a name or description change with the object
// itself where AT-SPI puts the new text. Orca (43) speaks that text for the
// item it follows, and with an object it has nothing to say ("bad content sent
// to speak()" in its log): a focused button that turns from Mute to Unmute, or
// a slider's readable position, was never heard. These two changes go out here
// as AT-SPI defines them, on the bridge's own connection, so that they come from
// the application and the object the screen reader already knows.
bool tellTextChange(QObject* object, QAccessible::Event kind)
{
    QSpiAccessibleBridge* bridge = QSpiAccessibleBridge::instance();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    if (bridge == nullptr || accessible == nullptr || !accessible->isValid()) {
        return false;
    }
    const bool name = kind == QAccessible::NameChanged;
    const QString path = accessible->role() == QAccessible::Application
                             ? QStringLiteral("/org/a11y/atspi/accessible/root")
                             : QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(accessible));
    QDBusMessage message =
        QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
    message << (name ? QStringLiteral("accessible-name") : QStringLiteral("accessible-description")) << 0 << 0
            << QVariant::fromValue(QDBusVariant(accessible->text(name ? QAccessible::Name : QAccessible::Description)))
            << QVariantMap();
    return bridge->dBusConnection().send(message);
}

}  // namespace

void tellAssistiveTools(QObject* object, QAccessible::Event kind)
{
    if (!QAccessible::isActive()) {
        return;
    }
    if ((kind == QAccessible::NameChanged || kind == QAccessible::DescriptionChanged) && tellTextChange(object, kind)) {
        return;
    }
    QAccessibleEvent event(object, kind);
    QAccessible::updateAccessibility(&event);
}

}  // namespace desktop
