/*
 * Runs a Python script as a child process and talks to it in lines of JSON: a command goes to its
 * standard input, and the answer comes back on its standard output. The first line the child
 * writes is no answer but its greeting, with the port and the TXT entries, so start() takes it
 * before anyone can call ask(). Both read through readLine(), which keeps bytes that arrived early
 * in buffer_ for the next call.
 */
#include "tests/platform/support/ReceiverDoubleProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

std::unique_ptr<ReceiverDoubleProcess> ReceiverDoubleProcess::start(const QJsonObject& config, QString& error)
{
    // The constructor is private, so make_unique cannot reach it. Each early return below destroys
    // the object, and its destructor ends the child.
    std::unique_ptr<ReceiverDoubleProcess> double_(new ReceiverDoubleProcess);
    QProcess& process = double_->process_;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    // The double's own complaints (a traceback) belong in the test's log.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(TORMALUNE_PYTHON),
                  {QStringLiteral(TORMALUNE_SOURCE_DIR "/tests/platform/support/receiverdouble.py"),
                   QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))});
    if (!process.waitForStarted(10000)) {
        error = QStringLiteral("could not start %1: %2").arg(QStringLiteral(TORMALUNE_PYTHON), process.errorString());
        return nullptr;
    }
    QByteArray line;
    if (!double_->readLine(line, 20000)) {
        error = QStringLiteral("the receiver double did not start (see its error output above; it needs python3 and "
                               "python3-cryptography)");
        return nullptr;
    }
    const QJsonObject started = QJsonDocument::fromJson(line).object();
    double_->port_ = static_cast<quint16>(started.value(QStringLiteral("port")).toInt());
    const QJsonObject txt = started.value(QStringLiteral("txt")).toObject();
    for (auto entry = txt.begin(); entry != txt.end(); ++entry) {
        double_->txt_[entry.key().toStdString()] = entry.value().toString().toStdString();
    }
    // A greeting that is not JSON, or has no usable port, also ends up as 0 here, so the raw line
    // goes into the error.
    if (double_->port_ == 0) {
        error = QStringLiteral("the receiver double said: ") + QString::fromUtf8(line);
        return nullptr;
    }
    return double_;
}

// Closing the input gives the child an end of file to stop on; it has five seconds before it is
// killed.
ReceiverDoubleProcess::~ReceiverDoubleProcess()
{
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

// Takes one line without its newline and leaves what follows it in the buffer.
bool ReceiverDoubleProcess::readLine(QByteArray& line, int milliseconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        buffer_ += process_.readAllStandardOutput();
        const qsizetype end = buffer_.indexOf('\n');
        if (end >= 0) {
            line = buffer_.left(end);
            buffer_.remove(0, end + 1);
            return true;
        }
        // Checked only after the buffer, so a last line from a child that has exited is still
        // returned.
        if (elapsed.elapsed() > milliseconds || process_.state() == QProcess::NotRunning) {
            return false;
        }
        process_.waitForReadyRead(10);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

QJsonValue ReceiverDoubleProcess::ask(const QJsonObject& command)
{
    // Compact JSON holds no line breaks, so the newline marks the end of the command.
    process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    QByteArray line;
    if (!readLine(line, 10000)) {
        ADD_FAILURE() << "the receiver double did not answer " << QJsonDocument(command).toJson().toStdString();
        return {};
    }
    const QJsonObject answer = QJsonDocument::fromJson(line).object();
    if (answer.contains(QStringLiteral("error"))) {
        ADD_FAILURE() << "the receiver double: " << answer.value(QStringLiteral("error")).toString().toStdString();
        return {};
    }
    return answer.value(QStringLiteral("result"));
}

// Asks the child afresh on each call. The path is a prefix: "/a" matches "/a/b" and "/ab" too.
QJsonArray ReceiverDoubleProcess::requestsTo(const QString& method, const QString& path)
{
    QJsonArray matching;
    for (const QJsonValue& request : requests()) {
        const QJsonObject record = request.toObject();
        if (record.value(QStringLiteral("method")).toString() == method &&
            record.value(QStringLiteral("path")).toString().startsWith(path)) {
            matching.append(record);
        }
    }
    return matching;
}
