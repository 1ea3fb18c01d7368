/*
 * Each call fills a new dictionary and returns its binary form; the dictionary and the values
 * placed in it are freed on return. The two functions differ in the keys they write, not in how
 * they encode them.
 */
#include "platform/desktop/airplay/protocol/PlayRequest.h"

#include "platform/desktop/airplay/crypto/QtBytes.h"
#include "platform/desktop/airplay/protocol/PropertyList.h"

namespace desktop::airplay {

QByteArray encodePlayRequest(const QString& contentLocation, double startFraction, double startSeconds,
                             const QString& uuid)
{
    const Plist dictionary = newDictionary();
    setString(dictionary.get(), "Content-Location", contentLocation.toStdString());
    // The dictionary takes ownership of the new node, so it must not be freed here. Both positions
    // are written as given, so the caller keeps them in agreement: 30 seconds into 120 is 0.25 and
    // 30.0.
    plist_dict_set_item(dictionary.get(), "Start-Position", plist_new_real(startFraction));
    plist_dict_set_item(dictionary.get(), "Start-Position-Seconds", plist_new_real(startSeconds));
    setString(dictionary.get(), "uuid", uuid.toStdString());
    return toQByteArray(toBinary(dictionary.get()));
}

QByteArray encodeUrlPlayRequest(const QString& contentLocation, double startSeconds, const QString& uuid)
{
    const Plist dictionary = newDictionary();
    setString(dictionary.get(), "Content-Location", contentLocation.toStdString());
    plist_dict_set_item(dictionary.get(), "Start-Position-Seconds", plist_new_real(startSeconds));
    setString(dictionary.get(), "uuid", uuid.toStdString());
    // Written as an unsigned integer, while rate and volume below are reals.
    plist_dict_set_item(dictionary.get(), "streamType", plist_new_uint(1));
    setString(dictionary.get(), "mediaType", "file");
    plist_dict_set_item(dictionary.get(), "rate", plist_new_real(1.0));
    plist_dict_set_item(dictionary.get(), "volume", plist_new_real(1.0));
    return toQByteArray(toBinary(dictionary.get()));
}

}  // namespace desktop::airplay
