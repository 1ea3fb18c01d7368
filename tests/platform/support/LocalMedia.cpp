/*
 * Prepares two clips and serves them over HTTPS from a child process for as long as the object
 * lives. The constructor works in stages and stops at the first failure, leaving a reason in
 * problem_ and the address empty. The clips are made once in the build directory and shared, while
 * the served directory and the server belong to this object.
 */
#include "tests/platform/support/LocalMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace {

const QString kSource = QStringLiteral(TORMALUNE_SOURCE_DIR);
const QString kBuild = QStringLiteral(TORMALUNE_BUILD_DIR);

}  // namespace

LocalMedia::LocalMedia()
{
    const QString certificate = kBuild + QStringLiteral("/tls/cert.pem");
    const QString key = kBuild + QStringLiteral("/tls/key.pem");
    if (!QFileInfo::exists(certificate) || !QFileInfo::exists(key)) {
        problem_ = QStringLiteral("no certificate in %1/tls: run scripts/test.sh, which makes it").arg(kBuild);
        return;
    }
    // One clip for every test process (they run in parallel), each served by
    // a server of its own from a directory of its own.
    const QString clips = kBuild + QStringLiteral("/fixtures/platform");
    QDir().mkpath(clips);
    const QString clip = clips + QStringLiteral("/colours.mp4");
    {
        // The existence check must happen under the lock: a second process then waits and finds a
        // finished clip, not one half written. The lock ends with this block, before the server
        // starts.
        QLockFile lock(clips + QStringLiteral("/.lock"));
        lock.lock();
        if (!QFileInfo::exists(clip) &&
            QProcess::execute(QStringLiteral("python3"), {kSource + QStringLiteral("/scripts/clips.py"),
                                                          QStringLiteral("colours"), clip, QStringLiteral("20")}) != 0) {
            problem_ = QStringLiteral("could not make the clip with FFmpeg");
            return;
        }
        if (!QFileInfo::exists(clips + QStringLiteral("/tracks.mp4")) &&
            QProcess::execute(QStringLiteral("python3"), {kSource + QStringLiteral("/scripts/clips.py"),
                                                          QStringLiteral("tracks"),
                                                          clips + QStringLiteral("/tracks.mp4")}) != 0) {
            problem_ = QStringLiteral("could not make the tracks clip with FFmpeg");
            return;
        }
    }
    const QString root = directory_.path() + QStringLiteral("/www");
    QDir().mkpath(root);
    // Links, not copies; the names must stay, as the address is built on them.
    if (!QFile::link(clip, root + QStringLiteral("/colours.mp4")) ||
        !QFile::link(clips + QStringLiteral("/tracks.mp4"), root + QStringLiteral("/tracks.mp4"))) {
        problem_ = QStringLiteral("could not link the clip");
        return;
    }
    server_.setProgram(QStringLiteral("python3"));
    server_.setArguments({kSource + QStringLiteral("/scripts/mediaserver.py"), root, certificate, key});
    // Keeps error output apart, so that the first line read below is the port alone.
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.start();
    if (!server_.waitForStarted(5000) || !server_.waitForReadyRead(15000)) {
        problem_ = QStringLiteral("the media server did not start");
        return;
    }
    const QByteArray port = server_.readLine().trimmed();
    // Set last, so a non-empty address means every stage succeeded.
    address_ = QStringLiteral("https://localhost:%1/colours.mp4").arg(QString::fromLatin1(port));
}

LocalMedia::~LocalMedia()
{
    // Stops the server before directory_ is removed, waiting up to 5 seconds for it to end by
    // itself and then killing it.
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(2000);
        }
    }
}
