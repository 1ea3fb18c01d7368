#include "platform/desktop/strings/UserMessages.h"

#include "platform/desktop/airplay/session/SessionEnd.h"

namespace desktop {

namespace {

// A sentence put inside another one.
QString lowerFirst(QString sentence)
{
    if (!sentence.isEmpty()) {
        sentence[0] = sentence[0].toLower();
    }
    return sentence;
}

}  // namespace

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

QString playingSentence()
{
    return QStringLiteral("Playing");
}

QString pausedSentence()
{
    return QStringLiteral("Paused");
}

QString loadingSentence()
{
    return QStringLiteral("Loading");
}

QString endedSentence()
{
    return QStringLiteral("Ended");
}

QString connectingSentence(const QString& receiverName)
{
    return QStringLiteral("Connecting to %1\u2026").arg(receiverName);
}

QString playingOnSentence(const QString& receiverName)
{
    return QStringLiteral("Playing on %1").arg(receiverName);
}

QString pausedOnSentence(const QString& receiverName)
{
    return QStringLiteral("Paused on %1").arg(receiverName);
}

QString playingHereSentence()
{
    return QStringLiteral("Playing on this computer");
}

QString sessionEndSentence(const airplay::SessionEnd& end)
{
    switch (end.reason) {
    case airplay::SessionEndReason::Stopped:
        return QStringLiteral("Stopped");
    case airplay::SessionEndReason::Cancelled:
        return QStringLiteral("Cancelled");
    case airplay::SessionEndReason::EndedOnReceiver:
        return QStringLiteral("Stopped playing on the receiver");
    case airplay::SessionEndReason::CannotPlayVideo:
        return QStringLiteral("Cannot play video from an address");
    case airplay::SessionEndReason::PairingDisabled:
        return QStringLiteral("Does not accept new devices");
    case airplay::SessionEndReason::PinNotAccepted:
        return QStringLiteral("The PIN was not accepted");
    case airplay::SessionEndReason::PasswordRequired:
        return QStringLiteral("Asks for a password");
    case airplay::SessionEndReason::BackOff:
        if (end.backOffSeconds >= 120) {
            return QStringLiteral("Asks to wait %1 minutes before the next attempt").arg((end.backOffSeconds + 59) / 60);
        }
        return end.backOffSeconds == 1 ? QStringLiteral("Asks to wait a second before the next attempt")
                                       : QStringLiteral("Asks to wait %1 seconds before the next attempt")
                                             .arg(end.backOffSeconds);
    case airplay::SessionEndReason::MaxPeers:
        return QStringLiteral("Is paired with as many devices as it can take");
    case airplay::SessionEndReason::MaxTries:
        return QStringLiteral("Refuses further pairing attempts");
    case airplay::SessionEndReason::Busy:
        return QStringLiteral("Is busy pairing with another device");
    case airplay::SessionEndReason::Unavailable:
        return QStringLiteral("Cannot pair right now");
    case airplay::SessionEndReason::BadSignature:
        return QStringLiteral("Could not prove its identity");
    case airplay::SessionEndReason::NotUnderstood:
        return QStringLiteral("Answered in a way this player does not understand");
    case airplay::SessionEndReason::SessionDropped:
        return QStringLiteral("Ended the session");
    case airplay::SessionEndReason::NoAnswer:
        return QStringLiteral("Did not answer in time");
    case airplay::SessionEndReason::Unreachable:
        return QStringLiteral("Could not be reached");
    case airplay::SessionEndReason::Refused:
        return QStringLiteral("Refused (%1)").arg(end.status);
    case airplay::SessionEndReason::MediaFailed:
        return QStringLiteral("Could not play the video (error %1)").arg(end.status);
    case airplay::SessionEndReason::NeverStarted:
        return QStringLiteral("Did not start playing the video");
    case airplay::SessionEndReason::Internal:
        return QStringLiteral("Could not set up the connection");
    }
    return {};
}

QString routeOutcomeSentence(const RouteOutcome& outcome)
{
    switch (outcome.kind) {
    case RouteOutcome::Kind::PlayingOnReceiver:
        return playingOnSentence(outcome.receiverName);
    case RouteOutcome::Kind::PlayingHere:
        return playingHereSentence();
    case RouteOutcome::Kind::CouldNotPlay:
        if (outcome.problem.kind == RouteProblem::Kind::CannotBeUsedFromHere) {
            return QStringLiteral("Could not play on %1: it cannot be used from here.").arg(outcome.receiverName);
        }
        return QStringLiteral("Could not play on %1: %2. Playing on this computer.")
            .arg(outcome.receiverName, lowerFirst(routeProblemNote(outcome.problem)));
    case RouteOutcome::Kind::ControlRefused:
        return QStringLiteral("%1 did not do that: %2.")
            .arg(outcome.receiverName, lowerFirst(sessionEndSentence(outcome.problem.end)));
    }
    return {};
}

QString thisComputerRouteName()
{
    return QStringLiteral("This computer");
}

QString noReceiversFoundRowName()
{
    return QStringLiteral("No AirPlay displays found");
}

QString noReceiversFoundDetail()
{
    return QStringLiteral("Displays on this network appear here once they are on");
}

QString noReceiverMatchesRowName(const QString& filter)
{
    return QStringLiteral("No display named \u201C%1\u201D").arg(filter);
}

QString forgetPairingRowName(const QString& receiverName)
{
    return QStringLiteral("Forget the pairing with %1").arg(receiverName);
}

QString forgetPairingNote()
{
    return QStringLiteral("The next time, the display asks for a PIN again");
}

QString routeProblemNote(const RouteProblem& problem)
{
    switch (problem.kind) {
    case RouteProblem::Kind::None:
        return {};
    case RouteProblem::Kind::CannotBeUsedFromHere:
        return QStringLiteral("Cannot be used from here");
    case RouteProblem::Kind::LeftTheNetwork:
        return QStringLiteral("No longer on the network");
    case RouteProblem::Kind::CancelledBeforePlaying:
        return QStringLiteral("Cancelled before it played");
    case RouteProblem::Kind::SessionEnded:
        return sessionEndSentence(problem.end);
    }
    return {};
}

QString takesNoNewPairingsNote()
{
    return QStringLiteral("Takes no new pairings");
}

QString cannotBeSentNote()
{
    return QStringLiteral("This video cannot be sent to another display");
}

QString pairsWithPinNote()
{
    return QStringLiteral("Pairs with a PIN that the display shows");
}

QString secretRefusedSentence(airplay::SecretKind kind)
{
    return kind == airplay::SecretKind::Pin ? QStringLiteral("That PIN was not accepted. Try again.")
                                            : QStringLiteral("That password was not accepted. Try again.");
}

QString audioHeading()
{
    return QStringLiteral("Audio");
}

QString subtitlesHeading()
{
    return QStringLiteral("Subtitles");
}

QString subtitlesOffLabel()
{
    return QStringLiteral("Off");
}

QString trackLabel(const QString& languageName, const QString& title, int ordinal, bool forced)
{
    QString label;
    if (!languageName.isEmpty() && !title.isEmpty() && title.compare(languageName, Qt::CaseInsensitive) != 0) {
        label = QStringLiteral("%1 \u2014 %2").arg(languageName, title);
    } else if (!languageName.isEmpty()) {
        label = languageName;
    } else if (!title.isEmpty()) {
        label = title;
    } else {
        label = QStringLiteral("Track %1").arg(ordinal);
    }
    return forced ? QStringLiteral("%1 (forced)").arg(label) : label;
}

QString numberedTrackLabel(const QString& label, int place)
{
    return QStringLiteral("%1 (%2)").arg(label).arg(place);
}

QString choiceInSection(const QString& section, const QString& choice)
{
    return QStringLiteral("%1: %2").arg(section, choice);
}

QString speedHeading()
{
    return QStringLiteral("Speed");
}

QString speedLabel(double speed)
{
    return QStringLiteral("%1\u00d7").arg(QString::number(speed, 'g', 3));
}

}  // namespace desktop
