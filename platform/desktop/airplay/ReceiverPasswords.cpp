#include "ReceiverPasswords.h"

#include <algorithm>
#include <map>

namespace {

std::map<QString, QString>& passwords()
{
    static std::map<QString, QString> kept;
    return kept;
}

// Overwrites the characters if this is their last holder; copies handed out
// earlier are their holders' to drop.
void wipe(QString& text)
{
    if (!text.isEmpty() && text.isDetached()) {
        std::fill(text.data(), text.data() + text.size(), QChar(u'\0'));
    }
    text.clear();
}

}  // namespace

std::optional<QString> ReceiverPasswords::find(const QString& receiverKey)
{
    const auto found = passwords().find(receiverKey);
    if (found == passwords().end()) {
        return std::nullopt;
    }
    return found->second;
}

void ReceiverPasswords::remember(const QString& receiverKey, const QString& password)
{
    QString& kept = passwords()[receiverKey];
    wipe(kept);
    // A copy of our own, so that wiping it later does not depend on the caller.
    kept = QString(password.constData(), password.size());
}

void ReceiverPasswords::forget(const QString& receiverKey)
{
    const auto found = passwords().find(receiverKey);
    if (found != passwords().end()) {
        wipe(found->second);
        passwords().erase(found);
    }
}
