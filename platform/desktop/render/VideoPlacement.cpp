#include "platform/desktop/render/VideoPlacement.h"

#include <algorithm>
#include <utility>

namespace desktop {

QRect placeVideo(QRect area, const VideoShape& shape)
{
    if (area.isEmpty() || shape.display.isEmpty() || shape.pixels.isEmpty()) {
        return {};
    }
    // The whole width, and the height that keeps the shape; or, if that is
    // too high (or lower than the video's own pixels), the whole height,
    // as long as the width that keeps the shape then fits. In single
    // precision and cut to whole pixels, as libmpv does it.
    const int areaWidth = area.width();
    const int areaHeight = area.height();
    const int displayWidth = shape.display.width();
    const int displayHeight = shape.display.height();
    int width = areaWidth;
    int height = static_cast<int>(static_cast<float>(areaWidth) / displayWidth * displayHeight);
    if (height > areaHeight || height < shape.pixels.height()) {
        const int fittedWidth = static_cast<int>(static_cast<float>(areaHeight) / displayHeight * displayWidth);
        if (fittedWidth <= areaWidth) {
            width = fittedWidth;
            height = areaHeight;
        }
    }
    // Centred, the odd pixel after the video; what overhangs is cut off.
    const auto span = [](int size, int scaled) {
        scaled = std::max(scaled, 1);
        const int start = static_cast<int>(static_cast<float>(size - scaled) * 0.5f);
        int first = std::max(0, start);
        int end = std::min(size, start + scaled);
        if (first >= end) {
            first = 0;
            end = 1;
        }
        return std::pair(first, end);
    };
    const auto [left, right] = span(areaWidth, width);
    const auto [top, bottom] = span(areaHeight, height);
    return {area.x() + left, area.y() + top, right - left, bottom - top};
}

}  // namespace desktop
