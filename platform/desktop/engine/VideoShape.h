#pragma once

#include <QSize>

namespace desktop {

// The video as libmpv's output receives it: its size in pixels and the size
// it is shown at (they differ for pixels that are not square), both turned as
// it is shown. Empty while libmpv has no video output (no media, or sound
// only): it then draws only its background.
struct VideoShape {
    QSize pixels;
    QSize display;
    bool operator==(const VideoShape&) const = default;
};

}  // namespace desktop
