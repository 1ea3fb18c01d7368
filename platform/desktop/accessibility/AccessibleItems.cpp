#include "platform/desktop/accessibility/AccessibleItems.h"

#include "platform/desktop/accessibility/AccessibleBubble.h"
#include "platform/desktop/accessibility/AccessibleButton.h"
#include "platform/desktop/accessibility/AccessibleLabel.h"
#include "platform/desktop/accessibility/AccessibleRoutePicker.h"
#include "platform/desktop/accessibility/AccessibleSlider.h"
#include "platform/desktop/accessibility/AccessibleVideo.h"
#include "platform/desktop/accessibility/AccessibleWindow.h"
#include "platform/desktop/accessibility/QuickTypesRegistration.h"
#include "platform/desktop/window/QuickWindow.h"

#include <QAccessible>

namespace desktop {

namespace {

QAccessibleInterface* createAccessibleItem(const QString& className, QObject* object)
{
    if (className == QLatin1String(QuickWindow::staticMetaObject.className())) {
        return new AccessibleWindow(static_cast<QuickWindow*>(object));
    }
    if (className == QLatin1String(ControlButton::staticMetaObject.className()) ||
        className == QLatin1String(ChoiceMenuButton::staticMetaObject.className())) {
        return new AccessibleButton(static_cast<ControlButton*>(object));
    }
    if (className == QLatin1String(ValueSlider::staticMetaObject.className())) {
        return new AccessibleSlider(static_cast<ValueSlider*>(object));
    }
    if (className == QLatin1String(TextLabel::staticMetaObject.className())) {
        auto* label = static_cast<TextLabel*>(object);
        return label->isAccessibleLabel() ? new AccessibleLabel(label) : nullptr;
    }
    if (className == QLatin1String(Bubble::staticMetaObject.className())) {
        return new AccessibleBubble(static_cast<Bubble*>(object));
    }
    if (className == QLatin1String(VideoItem::staticMetaObject.className())) {
        return new AccessibleVideo(static_cast<VideoItem*>(object));
    }
    if (className == QLatin1String(RoutePickerItem::staticMetaObject.className())) {
        return new AccessibleRoutePicker(static_cast<RoutePickerItem*>(object));
    }
    return nullptr;
}

}  // namespace

void installAccessibleItems()
{
    QAccessible::installFactory(&createAccessibleItem);
    static QuickTypesRegistration registers;
    QAccessible::installActivationObserver(&registers);
    registers.accessibilityActiveChanged(QAccessible::isActive());
}

}  // namespace desktop
