#pragma once

namespace desktop {

// On X11, Qt draws with GLX unless told otherwise, and libmpv's VA-API
// interop takes decoded frames into GL only through EGL: under GLX, hardware
// decoding is never used. EGL is chosen where a GPU can decode (a DRM render
// node this process may open), GLX elsewhere: under Mesa's software
// rasteriser, EGL on X11 cost about 5 % more CPU per second of playback
// (docs/benchmarks.md), for frames no GPU would decode.

// Before Qt connects: sets QT_XCB_GL_INTEGRATION=xcb_egl for this process
// when it is unset and /dev/dri holds a render node this process may read
// and write. Wayland is
// EGL already.
void preferEglWhereVideoCanDecodeOnTheGpu();

}  // namespace desktop
