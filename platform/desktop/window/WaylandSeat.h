#pragma once

namespace desktop {

// Qt 6.4's Wayland input context asks the compositor's seat which way text
// runs whenever a text item is made or changed, and crashes when there is no
// seat. A compositor with no input devices announces none: weston's headless
// backend does, and so may a kiosk or a screen that only shows. Nothing can be
// typed there, so the helper takes Qt's compose input context instead, which
// needs no seat.

// Before Qt connects: when Qt would choose Wayland and the compositor it would
// connect to announces no wl_seat, sets QT_IM_MODULE=compose for this process.
// Costs one round trip to the compositor, and nothing without one.
void avoidSeatlessInputContext();

}  // namespace desktop
