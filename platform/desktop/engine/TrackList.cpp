/*
 * Walks an mpv node tree and copies the audio and subtitle entries into MediaTrack values, in the
 * order of the list. A null node, or one that is not an array, gives an empty list.
 */
#include "platform/desktop/engine/TrackList.h"

#include <QString>

#include <algorithm>
#include <string>
#include <string_view>

namespace desktop {

std::vector<MediaTrack> TrackList::read(const mpv_node* node)
{
    std::vector<MediaTrack> tracks;
    if (node != nullptr && node->format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < node->u.list->num; ++i) {
            const mpv_node& entry = node->u.list->values[i];
            if (entry.format != MPV_FORMAT_NODE_MAP) {
                continue;
            }
            MediaTrack track;
            // Kept aside until the whole map is read, because the result must not depend on the
            // order of the keys.
            std::string type;
            for (int j = 0; j < entry.u.list->num; ++j) {
                const std::string_view key = entry.u.list->keys[j];
                const mpv_node& value = entry.u.list->values[j];
                const auto text = [&] {
                    // The union is read as a string only when the format says it is one; otherwise
                    // the text is a null QString.
                    return value.format == MPV_FORMAT_STRING ? QString::fromUtf8(value.u.string) : QString();
                };
                const bool flag = value.format == MPV_FORMAT_FLAG && value.u.flag != 0;
                if (key == "type" && value.format == MPV_FORMAT_STRING) {
                    type = value.u.string;
                } else if (key == "id" && value.format == MPV_FORMAT_INT64) {
                    // Clamped while still 64 bits wide, so that the cast to int cannot change the
                    // value. An id of -3 becomes 0 and the check after the loop drops the track.
                    track.id = static_cast<int>(std::clamp<std::int64_t>(value.u.int64, 0, 1 << 20));
                } else if (key == "lang") {
                    track.language = text();
                } else if (key == "title") {
                    track.title = text();
                } else if (key == "default") {
                    track.isDefault = flag;
                } else if (key == "forced") {
                    track.forced = flag;
                } else if (key == "selected") {
                    track.selected = flag;
                }
            }
            if (track.id <= 0 || (type != "audio" && type != "sub")) {
                continue;
            }
            track.kind = type == "audio" ? MediaTrack::Kind::Audio : MediaTrack::Kind::Subtitle;
            tracks.push_back(track);
        }
    }
    return tracks;
}

}  // namespace desktop
