#include "platform/desktop/strings/PeerText.h"

namespace desktop {

QString peerText(const QString& text, qsizetype maximumLength)
{
    QString plain;
    plain.reserve(std::min(text.size(), maximumLength));
    bool space = false;
    for (qsizetype index = 0; index < text.size() && plain.size() < maximumLength; ++index) {
        // Whole code points, so that a character outside the basic plane is
        // judged as itself, not as two surrogates.
        char32_t codePoint = text.at(index).unicode();
        if (QChar::isHighSurrogate(codePoint) && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(index), text.at(index + 1));
            ++index;
        }
        switch (QChar::category(codePoint)) {
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Separator_Space:
            space = !plain.isEmpty();
            continue;
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_NotAssigned:
        case QChar::Other_PrivateUse:
            continue;
        default:
            break;
        }
        if (space) {
            plain.append(QLatin1Char(' '));
            space = false;
        }
        if (QChar::requiresSurrogates(codePoint)) {
            plain.append(QChar::highSurrogate(codePoint));
            plain.append(QChar::lowSurrogate(codePoint));
        } else {
            plain.append(QChar(static_cast<char16_t>(codePoint)));
        }
    }
    return plain;
}

}  // namespace desktop
