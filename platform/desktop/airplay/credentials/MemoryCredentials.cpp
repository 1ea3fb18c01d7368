/*
 * Holds credentials per device for the life of the process, behind one mutex, and wipes the held
 * bytes before letting them go.
 */
#include "platform/desktop/airplay/credentials/MemoryCredentials.h"

#include "platform/desktop/airplay/crypto/Wipe.h"

namespace desktop::airplay {

MemoryCredentials& MemoryCredentials::shared()
{
    static auto* const instance = new MemoryCredentials;  // never destroyed: for the process's life
    return *instance;
}

void MemoryCredentials::put(const QString& deviceId, const QByteArray& credentials)
{
    const std::lock_guard lock(mutex_);
    auto& entry = entries_[deviceId];
    // For a new device the entry is still empty; otherwise the old bytes are overwritten before
    // the assignment releases them.
    wipe(entry);
    // Built from pointer and size to force a deep copy: plain assignment would share the caller's
    // buffer.
    entry = QByteArray(credentials.constData(), credentials.size());
}

void MemoryCredentials::drop(const QString& deviceId)
{
    const std::lock_guard lock(mutex_);
    if (auto found = entries_.find(deviceId); found != entries_.end()) {
        wipe(found->second);
        entries_.erase(found);
    }
}

std::optional<QByteArray> MemoryCredentials::get(const QString& deviceId)
{
    const std::lock_guard lock(mutex_);
    if (auto found = entries_.find(deviceId); found != entries_.end()) {
        return found->second;
    }
    return std::nullopt;
}

}  // namespace desktop::airplay
