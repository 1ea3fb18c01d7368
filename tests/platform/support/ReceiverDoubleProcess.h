#pragma once

// A receiver double (the Python doubles of tests/e2e/doubles, through receiverdouble.py)
// in a child process on 127.0.0.1, and questions about what it saw. Waiting
// for its answers runs the Qt event loop, so sessions under test go on.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>

#include <map>
#include <memory>
#include <string>

class ReceiverDoubleProcess {
public:
    // {"double": "hap" | "legacy", "options": {...}}; nothing, with `error`
    // set, when it does not start (no python3, no python3-cryptography...).
    static std::unique_ptr<ReceiverDoubleProcess> start(const QJsonObject& config, QString& error);
    ~ReceiverDoubleProcess();

    quint16 port() const { return port_; }
    const std::map<std::string, std::string>& txt() const { return txt_; }

    // One command's result; Null (and a test failure) when it fails.
    QJsonValue ask(const QJsonObject& command);
    QJsonArray requests() { return ask({{"do", "requests"}}).toArray(); }
    QJsonArray events() { return ask({{"do", "events"}}).toArray(); }
    QJsonArray sessions() { return ask({{"do", "sessions"}}).toArray(); }
    QJsonObject state() { return ask({{"do", "state"}}).toObject(); }
    // The requests whose method is `method` and whose path starts with `path`.
    QJsonArray requestsTo(const QString& method, const QString& path);

private:
    ReceiverDoubleProcess() = default;
    bool readLine(QByteArray& line, int milliseconds);

    QProcess process_;
    QByteArray buffer_;
    quint16 port_ = 0;
    std::map<std::string, std::string> txt_;
};
