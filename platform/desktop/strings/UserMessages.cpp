#include "platform/desktop/strings/UserMessages.h"


namespace desktop {

QString failureSentence(MediaFailure failure)
{
    switch (failure) {
    case MediaFailure::None:
        return {};
    case MediaFailure::LibraryMissing:
        return QStringLiteral("The video player is not installed.");
    case MediaFailure::OptionRefused:
    case MediaFailure::InitializationFailed:
        return QStringLiteral("The video player could not start.");
    case MediaFailure::CannotConnect:
        return QStringLiteral("The server could not be reached.");
    case MediaFailure::CertificateNotTrusted:
        return QStringLiteral("The server\u2019s certificate is not trusted.");
    case MediaFailure::NotFound:
        return QStringLiteral("The video was not found.");
    case MediaFailure::ServerRefused:
        return QStringLiteral("The server refused to send the video.");
    case MediaFailure::NotSecure:
        return QStringLiteral("The server sent the video over a connection that is not secure.");
    case MediaFailure::NotMedia:
        return QStringLiteral("This is not a video.");
    case MediaFailure::ConnectionLost:
        return QStringLiteral("The connection was lost.");
    case MediaFailure::LoadFailed:
        break;
    }
    return QStringLiteral("The video could not be played.");
}

QString stillLoadingSentence()
{
    return QStringLiteral("Still loading\u2026");
}

QString waitingForNetworkSentence()
{
    return QStringLiteral("Waiting for the network\u2026");
}

QString connectingSentence(const QString& receiverName)
{
    return QStringLiteral("Connecting to %1\u2026").arg(receiverName);
}

}  // namespace desktop
