"""Synthetic media made with FFmpeg, so that no media file is committed.

    python3 scripts/clips.py sample OUT.mp4 [SECONDS] [WIDTHxHEIGHT]
    python3 scripts/clips.py colours OUT.mp4 [SECONDS] [WIDTHxHEIGHT]
    python3 scripts/clips.py marked OUT.mp4 [SECONDS] [WIDTHxHEIGHT]
    python3 scripts/clips.py tracks OUT.mp4
    python3 scripts/clips.py tracks-hls OUT-FOLDER
"""

import os
import subprocess
import sys


def colour_of_second(second):
    """The solid colour that the colour clip shows during [second, second + 1).

    The colours are points of a 4x4x4 grid of channel levels 60 apart, taken in
    a scrambled order: any two of the first 64 seconds differ by at least 60 in
    some channel, so one sampled pixel tells which second is on screen even
    after lossy compression.
    """
    levels = (40, 100, 160, 220)
    index = (second * 23 + 5) % 64
    return (levels[index // 16], levels[(index // 4) % 4], levels[index % 4])


def nearest_second(rgb, seconds, tolerance=25):
    """The second whose colour is nearest to `rgb`, or None if none is near."""
    best, best_distance = None, None
    for second in range(seconds):
        distance = max(abs(a - b) for a, b in zip(rgb, colour_of_second(second)))
        if best_distance is None or distance < best_distance:
            best, best_distance = second, distance
    return best if best_distance is not None and best_distance <= tolerance else None


def temporary_name_for(output):
    """A name of this process's own beside `output`: tests that run side by side
    may make the same clip at once, and must not write into each other's file."""
    return "%s.%d.part.mp4" % (output, os.getpid())


def _encode(output, video_filter, seconds, extra_inputs=()):
    temporary = temporary_name_for(output)
    command = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"]
    command += list(extra_inputs)
    command += ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=%d" % seconds,
                "-filter_complex", video_filter, "-map", "[video]", "-map", "%d:a" % (len(extra_inputs) // 4),
                "-t", str(seconds),
                "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "30", "-keyint_min", "30",
                "-c:a", "aac", "-b:a", "96k", "-movflags", "+faststart", temporary]
    subprocess.run(command, check=True)
    os.replace(temporary, output)


def make_sample_clip(output, seconds=30, size="1280x720", rate=30):
    """FFmpeg's test pattern with a running clock, for people to look at."""
    if os.path.exists(output):
        return output
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    _encode(output, "testsrc2=size=%s:rate=%d:duration=%d[video]" % (size, rate, seconds), seconds)
    return output


def make_colour_clip(output, seconds=20, size="640x360", rate=30):
    """One solid colour per second (see colour_of_second), for tests to read."""
    if os.path.exists(output):
        return output
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    parts = []
    for second in range(seconds):
        red, green, blue = colour_of_second(second)
        parts.append("color=c=0x%02x%02x%02x:size=%s:rate=%d:duration=1[s%d]" % (red, green, blue, size, rate, second))
    chain = "".join("[s%d]" % second for second in range(seconds))
    video_filter = ";".join(parts) + ";%sconcat=n=%d:v=1:a=0,format=yuv420p[video]" % (chain, seconds)
    _encode(output, video_filter, seconds)
    return output


def _second_markers(size, seconds):
    """The marker square's side for `size`, and the filters that fill it, a
    colour for each second."""
    height = int(size.split("x")[1])
    side = int(round(height * 96 / 720))
    boxes = ",".join(
        "drawbox=x=0:y=0:w=%d:h=%d:color=0x%02x%02x%02x:t=fill:enable='gte(t,%d)*lt(t,%d)'"
        % ((side, side) + colour_of_second(second) + (second, second + 1))
        for second in range(seconds))
    return side, boxes


def make_marked_clip(output, seconds=30, size="1280x720", rate=30):
    """FFmpeg's test pattern (real detail to decode) with a solid marker square
    in the top-left corner whose colour tells the second, as in the colour clip."""
    if os.path.exists(output):
        return output
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    _, boxes = _second_markers(size, seconds)
    _encode(output, "testsrc2=size=%s:rate=%d:duration=%d,%s[video]" % (size, rate, seconds, boxes), seconds)
    return output


# The frame mark of the paced clip: frame n shows FRAME_MARKS[n % 8] (the
# colour cube's corners, as bench/Watch.h has them).
FRAME_MARKS = ((30, 30, 30), (225, 30, 30), (30, 225, 30), (225, 225, 30),
               (30, 30, 225), (225, 30, 225), (30, 225, 225), (225, 225, 225))


def make_paced_clip(output, seconds=30, size="1280x720", rate=30):
    """The marked clip with a frame mark beside the second's marker: a square
    as large, to its right, whose colour steps through FRAME_MARKS with every
    frame, so that the frames a player shows can be counted from outside."""
    if os.path.exists(output):
        return output
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    side, boxes = _second_markers(size, seconds)
    boxes += "".join(
        ",drawbox=x=%d:y=0:w=%d:h=%d:color=0x%02x%02x%02x:t=fill:enable='eq(mod(n,8),%d)'"
        % ((side, side, side) + mark + (index,)) for index, mark in enumerate(FRAME_MARKS))
    _encode(output, "testsrc2=size=%s:rate=%d:duration=%d,%s[video]" % (size, rate, seconds, boxes), seconds)
    return output
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    height = int(size.split("x")[1])
    side = int(round(height * 96 / 720))
    boxes = ",".join(
        "drawbox=x=0:y=0:w=%d:h=%d:color=0x%02x%02x%02x:t=fill:enable='gte(t,%d)*lt(t,%d)'"
        % ((side, side) + colour_of_second(second) + (second, second + 1))
        for second in range(seconds))
    boxes += "".join(
        ",drawbox=x=%d:y=0:w=%d:h=%d:color=0x%02x%02x%02x:t=fill:enable='eq(mod(n,8),%d)'"
        % ((side, side, side) + mark + (index,)) for index, mark in enumerate(FRAME_MARKS))
    _encode(output, "testsrc2=size=%s:rate=%d:duration=%d,%s[video]" % (size, rate, seconds, boxes), seconds)
    return output


# The colour of the last quarter second of an end-marked clip: far from every
# colour_of_second, so one pixel tells that the end was shown.
END_MARK = (255, 0, 255)


def make_end_marked_clip(output, seconds=12, size="1280x720", rate=30, preset="medium", gop=None, audio=True,
                         faststart=True):
    """A marked clip (testsrc2, the second's colour in the corner) whose
    marker turns END_MARK for its last quarter second, encoded as asked:
    x264 `preset` (its own default is "medium"), a keyframe every `gop`
    frames (x264's own choice if None), with or without sound, with the
    index at the front (faststart) or at the end."""
    if os.path.exists(output):
        return output
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    height = int(size.split("x")[1])
    side = int(round(height * 96 / 720))
    boxes = ",".join(
        "drawbox=x=0:y=0:w=%d:h=%d:color=0x%02x%02x%02x:t=fill:enable='gte(t,%d)*lt(t,%d)'"
        % ((side, side) + colour_of_second(second) + (second, second + 1))
        for second in range(seconds))
    boxes += ",drawbox=x=0:y=0:w=%d:h=%d:color=0x%02x%02x%02x:t=fill:enable='gte(t,%.2f)'" % (
        (side, side) + END_MARK + (seconds - 0.25,))
    temporary = temporary_name_for(output)
    command = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
               "-f", "lavfi", "-i", "testsrc2=size=%s:rate=%d:duration=%d,%s" % (size, rate, seconds, boxes)]
    if audio:
        command += ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=%d" % seconds]
    command += ["-t", str(seconds), "-c:v", "libx264", "-preset", preset, "-pix_fmt", "yuv420p"]
    if gop:
        command += ["-g", str(gop), "-keyint_min", str(gop)]
    if audio:
        command += ["-c:a", "aac", "-b:a", "96k"]
    if faststart:
        command += ["-movflags", "+faststart"]
    subprocess.run(command + [temporary], check=True)
    os.replace(temporary, output)
    return output


# The two audio tracks of the tracks clips, English and French, each a tone of
# its own, and the subtitles' colour over their plain picture.
ENGLISH_TONE = 440
FRENCH_TONE = 1000
SUBTITLE_COLOUR = (255, 255, 255)
TRACKS_PICTURE = (48, 48, 48)
TRACKS_SECONDS = 30
SUBTITLE_LINE = "Subtitle line"


def make_tracks_clip(output):
    """An MP4 with two audio tracks (English, the default, and French, each a
    tone), and English subtitles flagged as default, white over a plain grey
    picture for the whole clip."""
    if os.path.exists(output):
        return output
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    subtitles = output + ".%d.srt" % os.getpid()
    with open(subtitles, "w") as handle:
        handle.write("1\n00:00:00,000 --> 00:00:%02d,000\n%s\n" % (TRACKS_SECONDS, SUBTITLE_LINE))
    temporary = temporary_name_for(output)
    picture = "color=c=0x%02x%02x%02x:s=640x360:r=30:d=%d" % (TRACKS_PICTURE + (TRACKS_SECONDS,))
    command = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
               "-f", "lavfi", "-i", picture,
               "-f", "lavfi", "-i", "sine=f=%d:sample_rate=48000:d=%d" % (ENGLISH_TONE, TRACKS_SECONDS),
               "-f", "lavfi", "-i", "sine=f=%d:sample_rate=48000:d=%d" % (FRENCH_TONE, TRACKS_SECONDS),
               "-i", subtitles, "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s",
               "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "30",
               "-c:a", "aac", "-b:a", "96k", "-c:s", "mov_text",
               "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=fra",
               "-metadata:s:s:0", "language=eng",
               "-disposition:a:0", "default", "-disposition:a:1", "0", "-disposition:s:0", "default",
               "-movflags", "+faststart", temporary]
    try:
        subprocess.run(command, check=True)
    finally:
        os.remove(subtitles)
    os.replace(temporary, output)
    return output


def make_tracks_hls(folder):
    """The same as HLS: master.m3u8 with English (default) and French audio
    renditions and a French WebVTT subtitle rendition, beside a video-only
    variant."""
    master = os.path.join(folder, "master.m3u8")
    if os.path.exists(master):
        return master
    os.makedirs(folder, exist_ok=True)
    base = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"]
    hls = ["-f", "hls", "-hls_time", "2", "-hls_playlist_type", "vod"]
    picture = "color=c=0x%02x%02x%02x:s=640x360:r=30:d=%d" % (TRACKS_PICTURE + (TRACKS_SECONDS,))
    subprocess.run(base + ["-f", "lavfi", "-i", picture, "-c:v", "libx264", "-preset", "veryfast",
                           "-pix_fmt", "yuv420p", "-g", "30"] + hls +
                   ["-hls_segment_filename", os.path.join(folder, "video%d.ts"), os.path.join(folder, "video.m3u8")],
                   check=True)
    for name, tone in (("english", ENGLISH_TONE), ("french", FRENCH_TONE)):
        subprocess.run(base + ["-f", "lavfi", "-i", "sine=f=%d:sample_rate=48000:d=%d" % (tone, TRACKS_SECONDS),
                               "-c:a", "aac", "-b:a", "96k"] + hls +
                       ["-hls_segment_filename", os.path.join(folder, name + "%d.ts"),
                        os.path.join(folder, name + ".m3u8")], check=True)
    # Segmented as streams are, a cue in each: subtitles chosen mid-way are
    # read from the segment that plays, not from one cue long past.
    playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-VERSION:3\n#EXT-X-PLAYLIST-TYPE:VOD\n"
    for segment in range(TRACKS_SECONDS // 2):
        with open(os.path.join(folder, "subtitles%d.vtt" % segment), "w") as handle:
            # Ended by a blank line: FFmpeg reads the segments as one text.
            handle.write("WEBVTT\n\n00:00:%02d.000 --> 00:00:%02d.000\n%s\n\n"
                         % (2 * segment, 2 * segment + 2, SUBTITLE_LINE))
        playlist += "#EXTINF:2.0,\nsubtitles%d.vtt\n" % segment
    with open(os.path.join(folder, "subtitles.m3u8"), "w") as handle:
        handle.write(playlist + "#EXT-X-ENDLIST\n")
    temporary = master + ".%d.part" % os.getpid()
    with open(temporary, "w") as handle:
        handle.write(
            "#EXTM3U\n"
            '#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="audio",LANGUAGE="en",NAME="English",DEFAULT=YES,AUTOSELECT=YES,'
            'URI="english.m3u8"\n'
            '#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="audio",LANGUAGE="fr",NAME="Fran\u00e7ais",DEFAULT=NO,AUTOSELECT=YES,'
            'URI="french.m3u8"\n'
            '#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="subtitles",LANGUAGE="fr",NAME="Fran\u00e7ais",DEFAULT=NO,'
            'AUTOSELECT=YES,URI="subtitles.m3u8"\n'
            '#EXT-X-STREAM-INF:BANDWIDTH=600000,CODECS="avc1.42e01e,mp4a.40.2",AUDIO="audio",SUBTITLES="subtitles"\n'
            "video.m3u8\n")
    os.replace(temporary, master)
    return master


def main():
    kind, output = sys.argv[1], sys.argv[2]
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else None
    size = sys.argv[4] if len(sys.argv) > 4 else None
    if kind == "tracks":
        make_tracks_clip(output)
        return
    if kind == "tracks-hls":
        make_tracks_hls(output)
        return
    maker = {"sample": make_sample_clip, "colours": make_colour_clip, "marked": make_marked_clip}[kind]
    arguments = {}
    if seconds:
        arguments["seconds"] = seconds
    if size:
        arguments["size"] = size
    maker(output, **arguments)


if __name__ == "__main__":
    main()
