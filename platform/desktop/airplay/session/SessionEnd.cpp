#include "platform/desktop/airplay/session/SessionEnd.h"

namespace desktop::airplay {

QString sessionEndSentence(const SessionEnd& end)
{
    switch (end.reason) {
    case SessionEndReason::Stopped:
        return QStringLiteral("Stopped");
    case SessionEndReason::Cancelled:
        return QStringLiteral("Cancelled");
    case SessionEndReason::EndedOnReceiver:
        return QStringLiteral("Stopped playing on the receiver");
    case SessionEndReason::CannotPlayVideo:
        return QStringLiteral("Cannot play video from an address");
    case SessionEndReason::PairingDisabled:
        return QStringLiteral("Does not accept new devices");
    case SessionEndReason::PinNotAccepted:
        return QStringLiteral("The PIN was not accepted");
    case SessionEndReason::PasswordRequired:
        return QStringLiteral("Asks for a password");
    case SessionEndReason::PasswordNotAccepted:
        return QStringLiteral("The password was not accepted");
    case SessionEndReason::BackOff:
        if (end.backOffSeconds >= 120) {
            return QStringLiteral("Asks to wait %1 minutes before the next attempt").arg((end.backOffSeconds + 59) / 60);
        }
        return end.backOffSeconds == 1 ? QStringLiteral("Asks to wait a second before the next attempt")
                                       : QStringLiteral("Asks to wait %1 seconds before the next attempt")
                                             .arg(end.backOffSeconds);
    case SessionEndReason::MaxPeers:
        return QStringLiteral("Is paired with as many devices as it can take");
    case SessionEndReason::MaxTries:
        return QStringLiteral("Refuses further pairing attempts");
    case SessionEndReason::Busy:
        return QStringLiteral("Is busy pairing with another device");
    case SessionEndReason::Unavailable:
        return QStringLiteral("Cannot pair right now");
    case SessionEndReason::BadSignature:
        return QStringLiteral("Could not prove its identity");
    case SessionEndReason::NotUnderstood:
        return QStringLiteral("Answered in a way this player does not understand");
    case SessionEndReason::SessionDropped:
        return QStringLiteral("Ended the session");
    case SessionEndReason::NoAnswer:
        return QStringLiteral("Did not answer in time");
    case SessionEndReason::Unreachable:
        return QStringLiteral("Could not be reached");
    case SessionEndReason::Refused:
        return QStringLiteral("Refused (%1)").arg(end.status);
    case SessionEndReason::MediaFailed:
        return QStringLiteral("Could not play the video (error %1)").arg(end.status);
    case SessionEndReason::NeverStarted:
        return QStringLiteral("Did not start playing the video");
    case SessionEndReason::Internal:
        return QStringLiteral("Could not set up the connection");
    }
    return {};
}

}  // namespace desktop::airplay
