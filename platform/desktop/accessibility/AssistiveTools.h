#pragma once

#include <QAccessible>

class QObject;

namespace desktop {

// Tells assistive tools that `kind` happened to `object`, when one listens:
// without one, making the event would only cost.
void tellAssistiveTools(QObject* object, QAccessible::Event kind);

}  // namespace desktop
