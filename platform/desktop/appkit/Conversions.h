#pragma once

#include "platform/NSColor.h"
#include "platform/NSGeometry.h"
#include "platform/NSWindow.h"

#include <QColor>
#include <QRect>
#include <QString>

#include <string>

namespace desktop {

// Every conversion between the platform's values and Qt's lives here.

// A frame in the superview's bottom-left coordinates to Qt's top-left ones,
// given the superview's height. Sizes below zero become zero on screen; the
// frame itself keeps them, so growing back restores the layout.
QRect qtGeometry(NSRect frame, double superviewHeight);

QColor qtColor(NSColor color);

QString qtString(const std::string& text);

// Title bar buttons for a style mask. A resizable window also gets the
// maximise button, as its zoom button on the platform the mask comes from.
Qt::WindowFlags qtWindowFlags(NSWindowStyleMask style);

}  // namespace desktop
