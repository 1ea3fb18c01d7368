#pragma once

// The passwords people typed for receivers, kept for the life of the process
// only: never written, logged or printed, and overwritten when dropped.
// Keyed by the receiver's device id (its name when it announces none).
// Main thread only.

#include <QString>

#include <optional>

class ReceiverPasswords {
public:
    static std::optional<QString> find(const QString& receiverKey);
    static void remember(const QString& receiverKey, const QString& password);
    // After the receiver refused it: it is not offered again.
    static void forget(const QString& receiverKey);
};
