/*
 * Turns the locale's environment values into an ordered list of distinct languages, and finds a
 * track's place in it. Environment values and track codes both go through languageOf, which drops
 * region, script and encoding, so "fr_CA.UTF-8", "fra" and "fre" compare equal as one language.
 */
#include "platform/desktop/tracks/PreferredLanguages.h"

#include <QRegularExpression>
#include <QStringList>

#include <cstdlib>

namespace desktop {

PreferredLanguages::PreferredLanguages(QList<QLocale::Language> languages) : languages_(std::move(languages)) {}

QLocale::Language PreferredLanguages::languageOf(const QString& code)
{
    // "fr-CA", "pt_BR", "de.UTF-8", "sr@latin": the language is the first part.
    QString primary = code.trimmed();
    const qsizetype end = primary.indexOf(QRegularExpression(QStringLiteral("[-_.@]")));
    if (end >= 0) {
        primary.truncate(end);
    }
    primary = primary.toLower();
    if (primary.isEmpty() || primary == u"und" || primary == u"c" || primary == u"posix") {
        return QLocale::AnyLanguage;
    }
    const QLocale::Language language = QLocale::codeToLanguage(primary, QLocale::AnyLanguageCode);
    // Callers test for AnyLanguage alone, so the C locale must not come out as a language of its
    // own.
    return language == QLocale::C ? QLocale::AnyLanguage : language;
}

PreferredLanguages PreferredLanguages::fromValues(const QString& language, const QString& lcAll,
                                                  const QString& lcMessages, const QString& lang)
{
    QList<QLocale::Language> found;
    const auto add = [&found](const QString& code) {
        const QLocale::Language each = languageOf(code);
        if (each != QLocale::AnyLanguage && !found.contains(each)) {
            found.append(each);
        }
    };
    // gettext's rule: LANGUAGE counts only when the locale itself is not "C".
    QString locale = !lcAll.isEmpty() ? lcAll : !lcMessages.isEmpty() ? lcMessages : lang;
    if (languageOf(locale) != QLocale::AnyLanguage) {
        for (const QString& each : language.split(u':', Qt::SkipEmptyParts)) {
            add(each);
        }
    }
    // Comes last, behind what LANGUAGE lists: "fr_CA:fr:en" with "de_DE.UTF-8" gives French,
    // English, German, the second French being dropped by add.
    add(locale);
    return PreferredLanguages(found);
}

PreferredLanguages PreferredLanguages::fromEnvironment()
{
    // An unset variable reads as an empty string, so fromValues passes over it just as over one
    // set to nothing.
    const auto value = [](const char* name) { return QString::fromLocal8Bit(std::getenv(name)); };
    return fromValues(value("LANGUAGE"), value("LC_ALL"), value("LC_MESSAGES"), value("LANG"));
}

int PreferredLanguages::rank(const QString& trackLanguage) const
{
    const QLocale::Language language = languageOf(trackLanguage);
    if (language == QLocale::AnyLanguage) {
        return -1;
    }
    return static_cast<int>(languages_.indexOf(language));
}

QString PreferredLanguages::engineList() const
{
    QStringList codes;
    for (QLocale::Language language : languages_) {
        for (QLocale::LanguageCodeTypes type : {QLocale::ISO639Part1, QLocale::ISO639Part2T, QLocale::ISO639Part2B}) {
            // French gives "fr,fra,fre"; English, whose two three-letter codes are the same, gives
            // "en,eng".
            const QString code = QLocale::languageToCode(language, type);
            if (!code.isEmpty() && !codes.contains(code)) {
                codes.append(code);
            }
        }
    }
    return codes.join(u',');
}

}  // namespace desktop
