/*
 * Keeps a live table of the AirPlay receivers that Avahi announces and turns it into a list for
 * callers. Control runs through three callbacks: a running client starts the service browser, a
 * new announcement gets a table entry and a resolver, and a resolver's answer fills in that
 * entry's address, port and TXT data. The table, announcements_, is shared by the callbacks and
 * the public queries, and both callbacks that touch it must build the same key. Browser, resolvers
 * and client are raw Avahi objects freed by hand, with the client last.
 */
#include "platform/desktop/airplay/discovery/AirPlayBrowser.h"

#include "platform/desktop/strings/PeerText.h"

#include "platform/desktop/airplay/discovery/AvahiQtPoll.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <QPointer>

namespace desktop::airplay {

namespace {

const char* const kServiceType = "_airplay._tcp";

// Flattens Avahi's linked TXT list into a map. An item without a value is stored with an empty
// one, so callers can still see that the key was present. If a key occurs twice the first one
// wins, because emplace does not overwrite. No length is requested, so a value ends at its first
// zero byte.
std::map<std::string, std::string> txtRecords(AvahiStringList* list)
{
    std::map<std::string, std::string> records;
    for (AvahiStringList* item = list; item != nullptr; item = avahi_string_list_get_next(item)) {
        char* key = nullptr;
        char* value = nullptr;
        if (avahi_string_list_get_pair(item, &key, &value, nullptr) == 0) {
            records.emplace(key != nullptr ? key : "", value != nullptr ? value : "");
            // Both strings were allocated by Avahi for this call, so they go back through
            // avahi_free once the map holds its own copies.
            avahi_free(key);
            avahi_free(value);
        }
    }
    return records;
}

}  // namespace

// Static functions with the signatures Avahi's C interface expects. Each gets the AirPlayBrowser
// back from userdata, and being a nested friend may touch its private state.
struct AirPlayBrowser::Callbacks {
    static void client(AvahiClient* client, AvahiClientState state, void* userdata)
    {
        auto* browser = static_cast<AirPlayBrowser*>(userdata);
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            // Avahi can call this from inside avahi_client_new(), before start() has assigned
            // client_. Storing it here means browse() finds a usable client when it creates
            // resolvers.
            browser->client_ = client;
            // The running state can be reported more than once, for instance after the daemon has
            // registered its host name again. The check keeps one service browser; stopBrowsing()
            // resets the pointer so that a later running state starts a fresh one.
            if (browser->browser_ == nullptr) {
                browser->browser_ = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                              kServiceType, nullptr, static_cast<AvahiLookupFlags>(0),
                                                              &Callbacks::browse, browser);
            }
            break;
        case AVAHI_CLIENT_CONNECTING:
        case AVAHI_CLIENT_FAILURE:
            // The daemon is gone (the client reconnects by itself once one is
            // back): forget what it told us.
            browser->stopBrowsing();
            break;
        // These states concern the daemon's own host name, so browsing goes on untouched.
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            break;
        }
    }

    static void browse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                       const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* userdata)
    {
        auto* browser = static_cast<AirPlayBrowser*>(userdata);
        // Events that concern the browse as a whole, such as "all for now", carry no service name
        // and end here.
        if (name == nullptr || domain == nullptr) {
            return;
        }
        // Interface and protocol are part of the key, so a receiver announced over IPv4 and IPv6
        // on one interface takes two entries, and losing one leaves the other in place.
        const auto key = std::make_tuple(static_cast<int>(interface), static_cast<int>(protocol),
                                         QString::fromUtf8(name), QString::fromUtf8(domain));
        switch (event) {
        case AVAHI_BROWSER_NEW: {
            // Inserts an empty entry with a null resolver if the key is new, otherwise yields the
            // existing one. The same code thus serves a first and a repeated announcement.
            Announcement& announcement = browser->announcements_[key];
            // On a repeated announcement the old resolver must go before the entry is overwritten;
            // its pointer would be lost and it would keep calling back.
            if (announcement.resolver != nullptr) {
                avahi_service_resolver_free(announcement.resolver);
            }
            // The entry starts unresolved, and receivers() skips it until resolve() has stored an
            // answer. That is why no change is signalled here.
            announcement = Announcement{interface, protocol, QString::fromUtf8(name), QString::fromUtf8(domain),
                                        std::nullopt, nullptr};
            // To an address of the announcement's own family.
            announcement.resolver =
                avahi_service_resolver_new(browser->client_, interface, protocol, name, type, domain, protocol,
                                           static_cast<AvahiLookupFlags>(0), &Callbacks::resolve, browser);
            break;
        }
        case AVAHI_BROWSER_REMOVE: {
            const auto found = browser->announcements_.find(key);
            if (found != browser->announcements_.end()) {
                // The map holds a plain pointer, so erasing the entry would not free the resolver.
                // It is null if Avahi could not create one.
                if (found->second.resolver != nullptr) {
                    avahi_service_resolver_free(found->second.resolver);
                }
                browser->announcements_.erase(found);
                emit browser->receiversChanged();
            }
            break;
        }
        default:
            break;
        }
    }

    // May run several times for one announcement, since its resolver stays alive. Each answer
    // replaces the stored receiver as a whole, so a new port or TXT record leaves no stale fields
    // behind.
    static void resolve(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiResolverEvent event, const char* name, const char*, const char* domain, const char*,
                        const AvahiAddress* address, uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags,
                        void* userdata)
    {
        auto* browser = static_cast<AirPlayBrowser*>(userdata);
        if (event == AVAHI_RESOLVER_FOUND && name != nullptr && domain != nullptr && address != nullptr) {
            // Must match the key built in browse() field for field, or the answer finds no entry
            // and is dropped.
            const auto key = std::make_tuple(static_cast<int>(interface), static_cast<int>(protocol),
                                             QString::fromUtf8(name), QString::fromUtf8(domain));
            const auto found = browser->announcements_.find(key);
            if (found != browser->announcements_.end()) {
                // Avahi's constant covers the longest numeric address with its terminator, so the
                // text is not cut.
                char text[AVAHI_ADDRESS_STR_MAX];
                avahi_address_snprint(text, sizeof text, address);
                AirPlayReceiver receiver;
                // The raw name is kept for lookup by receiver(), while the display name goes
                // through peerText() and may come out empty, hence the fallback below.
                receiver.serviceName = QString::fromUtf8(name);
                receiver.name = peerText(receiver.serviceName);
                if (receiver.name.isEmpty()) {
                    receiver.name = QStringLiteral("Unnamed display");
                }
                receiver.address = QString::fromLatin1(text);
                if (address->proto == AVAHI_PROTO_INET6 && receiver.address.startsWith(QLatin1String("fe80:"),
                                                                                       Qt::CaseInsensitive)) {
                    // A link-local address means nothing without its interface.
                    receiver.address += QLatin1Char('%') + QString::number(interface);
                }
                receiver.port = port;
                receiver.txt = txtRecords(txt);
                if (const auto model = receiver.txt.find("model"); model != receiver.txt.end()) {
                    receiver.model = peerText(QString::fromStdString(model->second), 64);
                }
                // receivers() reads the pairing method from this result to decide whether the
                // receiver is listed.
                receiver.capabilities = airplay::parseCapabilities(receiver.txt);
                found->second.resolved = receiver;
                emit browser->receiversChanged();
            }
        }
        // A failure (no answer within Avahi's time) leaves the resolver
        // running: the records may still come, and an earlier answer stands
        // until the browser reports the announcement gone.
    }
};

AirPlayBrowser& AirPlayBrowser::shared()
{
    // Lives to the end of the process, as the application does.
    static AirPlayBrowser* browser = new AirPlayBrowser;
    return *browser;
}

AirPlayBrowser::AirPlayBrowser()
{
    start();
}

// Announcements and browser go before the client: avahi_client_free() also frees the browsers and
// resolvers that belong to it, so freeing them afterwards would touch released memory.
AirPlayBrowser::~AirPlayBrowser()
{
    stopBrowsing();
    if (client_ != nullptr) {
        avahi_client_free(client_);
    }
}

void AirPlayBrowser::start()
{
    int error = 0;
    // Without a daemon, or when the daemon is refused to us, there is simply
    // nothing to list.
    // NO_FAIL: without a daemon the client waits for one instead of failing.
    client_ = avahi_client_new(avahiQtPoll(), AVAHI_CLIENT_NO_FAIL, &Callbacks::client, this, &error);
}

// Drops the service browser and what it reported, but keeps the client. Used when the daemon goes
// away and on destruction; calling it again is harmless, as the pointer is null and the table
// empty by then.
void AirPlayBrowser::stopBrowsing()
{
    if (browser_ != nullptr) {
        avahi_service_browser_free(browser_);
        browser_ = nullptr;
    }
    // With nothing listed there is nothing to take back, so listeners get no signal.
    if (announcements_.empty()) {
        return;
    }
    for (auto& [key, announcement] : announcements_) {
        if (announcement.resolver != nullptr) {
            avahi_service_resolver_free(announcement.resolver);
        }
    }
    announcements_.clear();
    emit receiversChanged();
}

// Merges the announcements into one entry per service name. The result follows the map's order by
// name, so it does not depend on the order in which answers arrived.
QList<AirPlayReceiver> AirPlayBrowser::receivers() const
{
    std::map<QString, AirPlayReceiver> byName;
    for (const auto& [key, announcement] : announcements_) {
        // Receivers that play video by address, legacy (bit 0) or current
        // (bit 49); mirroring-only and audio-only ones stay out.
        if (!announcement.resolved ||
            announcement.resolved->capabilities.pairing == airplay::PairingMethod::NoUrlPlayback) {
            continue;
        }
        // Prefer an IPv4 address when a receiver is reachable over both.
        auto existing = byName.find(announcement.name);
        // A colon marks an IPv6 address. If the IPv6 entry is met first, a later IPv4 one replaces
        // it; if IPv4 comes first, it stays. Between two of the same family the first one met is
        // kept.
        if (existing == byName.end() || (existing->second.address.contains(':') &&
                                         !announcement.resolved->address.contains(':'))) {
            byName[announcement.name] = *announcement.resolved;
        }
    }
    QList<AirPlayReceiver> list;
    for (const auto& [name, receiver] : byName) {
        list.append(receiver);
    }
    return list;
}

// Searches the filtered list, so a receiver that is announced but not yet resolved, or that cannot
// play by URL, gives nullopt. The result is a copy and does not follow later changes.
std::optional<AirPlayReceiver> AirPlayBrowser::receiver(const QString& serviceName) const
{
    for (const AirPlayReceiver& receiver : receivers()) {
        if (receiver.serviceName == serviceName) {
            return receiver;
        }
    }
    return std::nullopt;
}

}  // namespace desktop::airplay
