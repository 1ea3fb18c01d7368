#pragma once

// Pairing credentials that could not go to the Secret Service, kept in this
// process's memory until it ends, one byte string per device id. Every
// CredentialStore shares the one set; a copy dropped or replaced is wiped
// (when nothing else holds it). Any thread: the set is guarded.

#include <QByteArray>
#include <QString>

#include <map>
#include <mutex>
#include <optional>

namespace desktop::airplay {

class MemoryCredentials {
public:
    // The process's set, never destroyed.
    static MemoryCredentials& shared();

    // Replaces what is kept for `deviceId` with a copy of its own.
    void put(const QString& deviceId, const QByteArray& credentials);
    void drop(const QString& deviceId);
    std::optional<QByteArray> get(const QString& deviceId);

private:
    MemoryCredentials() = default;

    std::mutex mutex_;
    std::map<QString, QByteArray> entries_;  // guarded by mutex_
};

}  // namespace desktop::airplay
