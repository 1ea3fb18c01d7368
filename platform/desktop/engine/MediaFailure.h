#pragma once

namespace desktop {

// Why playback could not start or could not go on, as far as the engine can
// tell. Kept as a value so that the view can explain it and tests can read it;
// never printed.
enum class MediaFailure {
    None,
    // The engine itself.
    LibraryMissing,        // libmpv could not be loaded
    OptionRefused,         // a required security option was not accepted
    InitializationFailed,  // the core would not start
    // The media.
    CannotConnect,          // no connection to the server
    CertificateNotTrusted,  // TLS verification failed
    NotFound,               // 404 or 410
    ServerRefused,          // any other HTTP error
    NotSecure,              // sent somewhere other than https
    NotMedia,               // the server's answer is not a video
    ConnectionLost,         // the stream broke off after it had started
    LoadFailed,             // anything else
};

}  // namespace desktop
