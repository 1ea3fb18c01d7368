#pragma once

#include "platform/desktop/airplay/session/ReceiverSession.h"
#include "platform/desktop/engine/MediaFailure.h"
#include "platform/desktop/routing/RouteOutcome.h"

#include <QString>

namespace desktop {

// The sentences the window says to the person: why the video does not play,
// where it plays, what became of a route, the route picker's rows and notes.
// The rest of the layer hands values here (a MediaFailure, a RouteOutcome) and
// shows what comes back. The controls' own names ("Play", "Volume") stay with
// the controls they name, the PIN and password dialog's with that dialog.

// One line: why the video cannot play.
QString failureSentence(MediaFailure failure);
// After a long wait: still opening, or waiting for data mid-way.
QString stillLoadingSentence();
QString waitingForNetworkSentence();

// How the video is doing, for the video's description: "Playing", "Loading"...
QString playingSentence();
QString pausedSentence();
QString loadingSentence();
QString endedSentence();

// Where the video plays.
QString connectingSentence(const QString& receiverName);
QString playingOnSentence(const QString& receiverName);
QString pausedOnSentence(const QString& receiverName);
QString playingHereSentence();
// Why an attempt with a receiver ended, as a short sentence: "The PIN was not
// accepted", "Asks to wait 30 seconds before the next attempt".
QString sessionEndSentence(const airplay::SessionEnd& end);
// What became of a routing request, announced.
QString routeOutcomeSentence(const RouteOutcome& outcome);

// The route picker: its rows and the notes under them.
QString thisComputerRouteName();
QString noReceiversFoundRowName();
// Under it: what makes a display show up.
QString noReceiversFoundDetail();
// The filter matches no display's name.
QString noReceiverMatchesRowName(const QString& filter);
QString forgetPairingRowName(const QString& receiverName);
QString forgetPairingNote();
// Why the last attempt with a receiver came to nothing; empty for none.
QString routeProblemNote(const RouteProblem& problem);
QString takesNoNewPairingsNote();
QString cannotBeSentNote();
QString pairsWithPinNote();
// Above the PIN or password field, after the receiver refused the last one.
QString secretRefusedSentence(airplay::SecretKind kind);

// The audio, subtitles and speed menus: their headings and rows.
QString audioHeading();
QString subtitlesHeading();
QString subtitlesOffLabel();
// A track by its language's name and its title ("French — Commentary"),
// "Track 2" with neither; forced subtitles say so.
QString trackLabel(const QString& languageName, const QString& title, int ordinal, bool forced);
// Two tracks that would read alike, told apart by their place among their kind.
QString numberedTrackLabel(const QString& label, int place);
QString speedHeading();
// A row as assistive tools name it, with its section: "Subtitles: English".
QString choiceInSection(const QString& section, const QString& choice);
// "0.5×", "1×", "1.25×".
QString speedLabel(double speed);

}  // namespace desktop
