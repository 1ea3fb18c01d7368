#pragma once

#include <QString>

namespace desktop {

// Text that came from a peer on the network (a receiver's announced name or
// model, a reason it gave), made fit to show as plain text: control
// characters, and the invisible formatting characters that reorder or hide
// text (bidirectional overrides and isolates, zero-width characters), are
// dropped; line breaks and tabs become spaces, runs of spaces one; at most
// `maximumLength` characters are kept. Markup stays as written: whoever shows
// the result must show it as plain text (Qt's `Text.PlainText`), never as
// rich text.
[[nodiscard]] QString peerText(const QString& text, qsizetype maximumLength = 200);

}  // namespace desktop
