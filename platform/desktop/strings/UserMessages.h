#pragma once

#include "platform/desktop/engine/MediaFailure.h"

#include <QString>

// The sentences the window says to the person, in one place.
namespace messages {

// One line: why the video cannot play.
QString failure(MediaFailure failure);
// After a long wait: still opening, or waiting for data mid-way.
QString stillLoading();
QString waitingForNetwork();
QString connectingTo(const QString& receiverName);

}  // namespace messages
