/*
 * Translates frames, colours, text and window styles into Qt's types, by value and without state.
 */
#include "platform/desktop/appkit/Conversions.h"

#include <cmath>


namespace desktop {

QRect qtGeometry(NSRect frame, double superviewHeight)
{
    // Uses the height as given, before it is clamped below: y 20 and height 30 in a superview 100
    // high give top 50, while height -10 gives top 90 and a drawn height of 0.
    const double top = superviewHeight - (frame.origin.y + frame.size.height);
    const auto x = static_cast<int>(std::lround(frame.origin.x));
    const auto y = static_cast<int>(std::lround(top));
    const auto width = static_cast<int>(std::lround(std::max(0.0, frame.size.width)));
    const auto height = static_cast<int>(std::lround(std::max(0.0, frame.size.height)));
    return QRect(x, y, width, height);
}

QColor qtColor(NSColor color)
{
    return QColor::fromRgbF(static_cast<float>(color.redComponent), static_cast<float>(color.greenComponent),
                            static_cast<float>(color.blueComponent), static_cast<float>(color.alphaComponent));
}

QString qtString(const std::string& text)
{
    // The length is passed along, so a zero byte inside the text does not cut it short.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

Qt::WindowFlags qtWindowFlags(NSWindowStyleMask style)
{
    // Without a title bar there is nowhere to put buttons, so the other style bits are ignored.
    if ((style & NSWindowStyleMaskTitled) == 0) {
        return Qt::Window | Qt::FramelessWindowHint;
    }
    // CustomizeWindowHint switches off Qt's default title bar hints, so only the buttons added
    // below are asked for.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if ((style & NSWindowStyleMaskClosable) != 0) {
        flags |= Qt::WindowCloseButtonHint;
    }
    if ((style & NSWindowStyleMaskMiniaturizable) != 0) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    if ((style & NSWindowStyleMaskResizable) != 0) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    return flags;
}

}  // namespace desktop
