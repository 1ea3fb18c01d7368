#pragma once

#include "platform/desktop/engine/MediaFailure.h"

#include <QString>

namespace desktop {

// The sentences the window says to the person, in one place.

// One line: why the video cannot play.
QString failureSentence(MediaFailure failure);
// After a long wait: still opening, or waiting for data mid-way.
QString stillLoadingSentence();
QString waitingForNetworkSentence();
QString connectingSentence(const QString& receiverName);

}  // namespace desktop
