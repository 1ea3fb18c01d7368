#pragma once

#include <QList>
#include <QLocale>
#include <QString>

namespace desktop {

// The languages the person reads and hears, best first, as the desktop's
// locale says (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG, as gettext reads
// them). Plain value.
class PreferredLanguages {
public:
    PreferredLanguages() = default;
    explicit PreferredLanguages(QList<QLocale::Language> languages);

    // From environment values: LANGUAGE ("fr_CA:fr:en"), and the first set of
    // LC_ALL, LC_MESSAGES and LANG ("de_DE.UTF-8"). "C" and "POSIX" name none.
    static PreferredLanguages fromValues(const QString& language, const QString& lcAll, const QString& lcMessages,
                                         const QString& lang);
    static PreferredLanguages fromEnvironment();

    const QList<QLocale::Language>& languages() const { return languages_; }
    // Where a track's language ("fra", "fre", "fr-CA") comes among these: 0
    // for the first; -1 when it is none of them, or names no language.
    int rank(const QString& trackLanguage) const;
    // The engine's alang/slang list: each language under every code a
    // media may use for it (two letters, the terminology and the
    // bibliographic three), the engine comparing codes as they are.
    QString engineList() const;

    // The language a track's code names, or AnyLanguage.
    static QLocale::Language languageOf(const QString& code);

private:
    QList<QLocale::Language> languages_;
};

}  // namespace desktop
