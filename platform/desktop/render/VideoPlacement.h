#pragma once

#include "platform/desktop/engine/VideoShape.h"

#include <QRect>

namespace desktop {

// Where libmpv draws a video of `shape` in `area`, the part of its frame
// inside the margins (in pixels): by libmpv's own rule and rounding, for the
// settings the engine uses. libmpv's render API does not say where it put the
// video, and the view must paint the bars beside it to the pixel. Empty for
// an empty shape.
[[nodiscard]] QRect placeVideo(QRect area, const VideoShape& shape);

}  // namespace desktop
