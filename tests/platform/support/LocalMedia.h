#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A short clip served over HTTPS on loopback by the project's own media
// server (nginx, with the certificate that scripts/test.sh makes and the
// system trusts), for tests that need media that really plays.
class LocalMedia {
public:
    LocalMedia();
    ~LocalMedia();

    // Empty when the server could not be started; `problem` then says why.
    const QString& address() const { return address_; }
    // Another clip beside it: "tracks.mp4" (two audio tracks and subtitles, see scripts/clips.py).
    QString addressOf(const QString& name) const
    {
        return address_.isEmpty() ? QString() : QString(address_).replace(QStringLiteral("colours.mp4"), name);
    }
    const QString& problem() const { return problem_; }

private:
    QTemporaryDir directory_;
    QProcess server_;
    QString address_;
    QString problem_;
};
