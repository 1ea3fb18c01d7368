#pragma once

#include <QAccessible>

namespace desktop {

// Qt Quick Controls (the route menu, the dialog) reads what it says to
// assistive tools through Qt Quick's `Accessible` attached type. Looked up
// before the QtQuick module's types are known (the window has no QML of its
// own; the menu's file imports QtQuick only when it first opens), the lookup
// fails, for good: the opened menu then had no name and never said it had
// the focus. So the types are made known as soon as an assistive tool is
// there, which costs the others nothing.
class QuickTypesRegistration final : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override;

private:
    bool done_ = false;
};

}  // namespace desktop
