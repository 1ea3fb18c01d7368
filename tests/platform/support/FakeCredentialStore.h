/*
 * Stands in for the credential store in tests: each request acts on the map at once, and its
 * completion runs later from the event loop, so a test must process events before it sees an
 * answer.
 */
#pragma once

// Credentials in a map, with completions from the event loop as the real
// store gives them; counts what was asked.

#include "platform/desktop/airplay/credentials/PairingCredentialStore.h"

#include <QObject>
#include <QTimer>

#include <map>

using namespace desktop;
using namespace desktop::airplay;

class FakeCredentialStore final : public PairingCredentialStore {
public:
    void load(const QString& deviceId, Loaded done) override
    {
        ++loads;
        const auto found = kept.find(deviceId);
        // The value is taken now, so a change before the completion runs does not alter this
        // answer. An unknown device gives nullopt, not empty bytes.
        std::optional<QByteArray> value =
            found == kept.end() ? std::nullopt : std::optional<QByteArray>(found->second);
        QTimer::singleShot(0, &context_, [done = std::move(done), value] { done(value); });
    }

    void keep(const QString& deviceId, const QString&, const QByteArray& credentials, Done done) override
    {
        // Copies the bytes themselves instead of sharing the caller's buffer.
        kept[deviceId] = QByteArray(credentials.constData(), credentials.size());
        ++keeps;
        later(std::move(done));
    }

    void forget(const QString& deviceId, Done done) override
    {
        kept.erase(deviceId);
        ++forgets;
        later(std::move(done));
    }

    std::map<QString, QByteArray> kept;
    int loads = 0;
    int keeps = 0;
    int forgets = 0;

private:
    void later(Done done)
    {
        // Tied to context_, so completions still pending when the store is destroyed never run.
        QTimer::singleShot(0, &context_, [done = std::move(done)] {
            if (done) {
                done();
            }
        });
    }

    QObject context_;
};
