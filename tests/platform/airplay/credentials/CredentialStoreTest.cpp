// The credential store against a real Secret Service (GNOME Keyring on a
// private session bus of the test's own), against a bus without one, against
// one that never answers, and without any session bus. Each test runs in its
// own process (CTest runs them one by one), so the environment it sets and
// the process's shared session bus connection are its own; run by hand, run
// them one at a time too (--gtest_filter).
#include <libsecret/secret.h>

#include "platform/desktop/airplay/credentials/CredentialStore.h"
#include "platform/desktop/airplay/credentials/KnownPairings.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace desktop;
using namespace desktop::airplay;

namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 15s)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > deadline.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// This process's children. The test process is a subreaper (see main), so
// whatever a child leaves behind, daemonised or not, shows up here too.
std::set<pid_t> children()
{
    std::set<pid_t> found;
    const QString self = QString::number(getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(entry));
        if (!status.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:") && line.mid(5).trimmed() == self.toLatin1()) {
                found.insert(entry.toInt());
            }
        }
    }
    return found;
}

// Reaps what the child processes left (they are ours as a subreaper) and
// reports whether anything was still running.
bool killLeftovers()
{
    bool any = false;
    for (pid_t pid : children()) {
        any = true;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return any;
}

const QByteArray credentials = [] {
    QByteArray bytes;
    for (int i = 0; i < 300; ++i) {
        bytes.append(static_cast<char>((i * 37 + 11) & 0xFF));  // zero bytes and high bytes included
    }
    return bytes;
}();

std::optional<CredentialStore::Where> storeAndWait(CredentialStore& store, const QString& id, const QString& name,
                                                   const QByteArray& bytes)
{
    std::optional<CredentialStore::Where> where;
    store.store(id, name, bytes, [&](CredentialStore::Where value) { where = value; });
    EXPECT_FALSE(where.has_value()) << "the completion must come later, from the event loop";
    waitFor([&] { return where.has_value(); });
    return where;
}

// What was loaded; a load that never completes fails the test.
std::optional<QByteArray> loadAndWait(CredentialStore& store, const QString& id)
{
    bool completed = false;
    std::optional<QByteArray> loaded;
    store.load(id, [&](std::optional<QByteArray> value) {
        completed = true;
        loaded = std::move(value);
    });
    EXPECT_TRUE(waitFor([&] { return completed; })) << "the load never completed";
    return loaded;
}

bool forgetAndWait(CredentialStore& store, const QString& id)
{
    bool forgotten = false;
    store.forget(id, [&] { forgotten = true; });
    return waitFor([&] { return forgotten; });
}

// A session bus of the test's own. With `activatable`, the bus may start an
// org.freedesktop.secrets provider on demand, which leaves a marker file: the
// store must never cause that.
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(bool activatable = false)
    {
        socket_ = directory_.filePath(QStringLiteral("bus"));
        const QString services = directory_.filePath(QStringLiteral("services"));
        QDir().mkpath(services);
        marker_ = directory_.filePath(QStringLiteral("activated"));
        if (activatable) {
            QFile service(services + QStringLiteral("/org.freedesktop.secrets.service"));
            service.open(QIODevice::WriteOnly);
            service.write(QStringLiteral("[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/touch %1\n")
                              .arg(marker_)
                              .toUtf8());
        }
        QFile config(directory_.filePath(QStringLiteral("bus.conf")));
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral(
                         "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>\n"
                         "<servicedir>%2</servicedir>\n"
                         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                         .arg(socket_, services)
                         .toUtf8());
        config.close();
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config.fileName()});
        daemon_.setStandardOutputFile(QProcess::nullDevice());
        daemon_.setStandardErrorFile(QProcess::nullDevice());
        daemon_.start();
        // The socket's file exists from the daemon's bind(), a moment before it
        // listens: only a connection that succeeds says the bus is up.
        started_ = daemon_.waitForStarted() && waitFor([&] {
                       if (!QFile::exists(socket_)) {
                           return false;
                       }
                       GDBusConnection* connection = connect();
                       const bool answered = connection != nullptr;
                       g_clear_object(&connection);
                       return answered;
                   });
        qputenv("DBUS_SESSION_BUS_ADDRESS", address().toUtf8());
        qputenv("XDG_RUNTIME_DIR", directory_.path().toUtf8());
    }

    ~PrivateSessionBus()
    {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }

    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool started() const { return started_; }
    QString address() const { return QStringLiteral("unix:path=") + socket_; }
    QString path(const QString& name) const { return directory_.filePath(name); }
    bool activated() const { return QFile::exists(marker_); }

    // A connection of the test's own, not the shared one the store uses.
    GDBusConnection* connect() const
    {
        return g_dbus_connection_new_for_address_sync(
            address().toUtf8().constData(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }

    bool hasOwner(GDBusConnection* connection, const char* name) const
    {
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner",
                                                      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        gboolean owned = FALSE;
        if (reply != nullptr) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        return owned;
    }

private:
    QTemporaryDir directory_;
    QString socket_;
    QString marker_;
    QProcess daemon_;
    bool started_ = false;
};

// GNOME Keyring's secrets component on the private bus, its login keyring
// created and unlocked with a test password fed on standard input; or, with
// `unlock` false, without any keyring, so that storing would need a prompt to
// create one, and the private bus can start no prompter.
class Keyring {
public:
    explicit Keyring(const PrivateSessionBus& bus, bool unlock = true)
    {
        home_ = bus.path(QStringLiteral("home"));
        QDir().mkpath(home_);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("HOME"), home_);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home_ + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_ + QStringLiteral("/.config"));
        daemon_.setProcessEnvironment(environment);
        daemon_.setProgram(QStringLiteral("gnome-keyring-daemon"));
        QStringList arguments{QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
        if (unlock) {
            arguments << QStringLiteral("--unlock");
        }
        daemon_.setArguments(arguments);
        daemon_.setStandardOutputFile(QProcess::nullDevice());
        daemon_.setStandardErrorFile(QProcess::nullDevice());
        daemon_.start();
        if (!daemon_.waitForStarted()) {
            return;
        }
        if (unlock) {
            daemon_.write("tormalune-test-password");
        }
        daemon_.closeWriteChannel();
        GDBusConnection* connection = bus.connect();
        started_ = connection != nullptr &&
                   waitFor([&] { return bus.hasOwner(connection, "org.freedesktop.secrets"); });
        g_clear_object(&connection);
    }

    ~Keyring()
    {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }

    Keyring(const Keyring&) = delete;
    Keyring& operator=(const Keyring&) = delete;

    bool started() const { return started_; }
    const QString& home() const { return home_; }

private:
    QString home_;
    QProcess daemon_;
    bool started_ = false;
};

bool inCi() { return !qEnvironmentVariableIsEmpty("CI"); }

// A test that cannot run says so: it fails in CI, which installs what it
// needs, and is skipped with the reason elsewhere.
#define REQUIRE_PROGRAM(name)                                                              \
    do {                                                                                   \
        if (QStandardPaths::findExecutable(QStringLiteral(name)).isEmpty()) {              \
            if (inCi()) {                                                                  \
                FAIL() << name << " is missing: scripts/common.sh installs it";            \
            }                                                                              \
            GTEST_SKIP() << name << " is not installed (scripts/test.sh installs it)";     \
        }                                                                                  \
    } while (false)

// A schema with one attribute, `device-id`, as ours has: `name` ours or
// another application's; `flags` SECRET_SCHEMA_DONT_MATCH_NAME for the one
// earlier versions of the store used.
SecretSchema deviceSchema(const char* name, SecretSchemaFlags flags = SECRET_SCHEMA_NONE)
{
    SecretSchema schema{};
    schema.name = name;
    schema.flags = flags;
    schema.attributes[0].name = "device-id";
    schema.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return schema;
}

// Calls `use` with attributes {device-id: deviceId}.
template <typename Use>
auto withDeviceId(const QString& deviceId, Use use)
{
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    const QByteArray id = deviceId.toUtf8();
    g_hash_table_insert(attributes, const_cast<char*>("device-id"), const_cast<char*>(id.constData()));
    auto result = use(attributes);
    g_hash_table_unref(attributes);
    return result;
}

// The attributes of every item under our schema for one receiver, "label"
// included, as the Secret Service holds them.
std::vector<std::map<QString, QString>> itemsInKeyring(const QString& deviceId)
{
    const SecretSchema schema = deviceSchema(CredentialStore::schemaName());
    GList* found = withDeviceId(deviceId, [&](GHashTable* attributes) {
        return secret_password_searchv_sync(&schema, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
    });
    std::vector<std::map<QString, QString>> items;
    for (GList* item = found; item != nullptr; item = item->next) {
        std::map<QString, QString> described;
        gchar* label = secret_retrievable_get_label(SECRET_RETRIEVABLE(item->data));
        described[QStringLiteral("label")] = QString::fromUtf8(label);
        g_free(label);
        GHashTable* attributes = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(item->data));
        GHashTableIter iterator;
        gpointer key = nullptr;
        gpointer value = nullptr;
        g_hash_table_iter_init(&iterator, attributes);
        while (g_hash_table_iter_next(&iterator, &key, &value)) {
            described[QString::fromUtf8(static_cast<const char*>(key))] = QString::fromUtf8(static_cast<const char*>(value));
        }
        g_hash_table_unref(attributes);
        items.push_back(std::move(described));
    }
    g_list_free_full(found, g_object_unref);
    return items;
}

// What the Secret Service holds under our schema for one receiver: labels.
QStringList labelsInKeyring(const QString& deviceId)
{
    QStringList labels;
    for (const auto& item : itemsInKeyring(deviceId)) {
        labels << item.at(QStringLiteral("label"));
    }
    return labels;
}

// An item of another application's, with an attribute of the same name and
// value as ours.
const char* const otherApplication = "org.example.Notes.Device";

bool storeOtherApplicationsItem(const QString& deviceId, const char* secret)
{
    const SecretSchema schema = deviceSchema(otherApplication);
    return withDeviceId(deviceId, [&](GHashTable* attributes) {
        return secret_password_storev_sync(&schema, attributes, SECRET_COLLECTION_DEFAULT, "A note about a device",
                                           secret, nullptr, nullptr);
    });
}

std::optional<std::string> otherApplicationsSecret(const QString& deviceId)
{
    const SecretSchema schema = deviceSchema(otherApplication);
    gchar* found = withDeviceId(deviceId, [&](GHashTable* attributes) {
        return secret_password_lookupv_sync(&schema, attributes, nullptr, nullptr);
    });
    if (found == nullptr) {
        return std::nullopt;
    }
    std::string secret(found);
    secret_password_free(found);
    return secret;
}

// A pairing stored the way earlier versions of the store did: our schema's
// name, matched on `device-id` alone.
bool storeAsEarlierVersionsDid(const QString& deviceId, const QByteArray& bytes)
{
    const SecretSchema schema = deviceSchema(CredentialStore::schemaName(), SECRET_SCHEMA_DONT_MATCH_NAME);
    SecretValue* value = secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream");
    const bool stored = withDeviceId(deviceId, [&](GHashTable* attributes) {
        return secret_password_storev_binary_sync(&schema, attributes, SECRET_COLLECTION_DEFAULT,
                                                  "AirPlay pairing with Study", value, nullptr, nullptr);
    });
    secret_value_unref(value);
    return stored;
}

bool anyFileContains(const QString& directory, const QByteArray& needle)
{
    QDirIterator files(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) {
            return true;
        }
    }
    return false;
}

class CredentialStoreTest : public testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_FALSE(killLeftovers()) << "a process started for or by the test outlived it";
    }
};

TEST_F(CredentialStoreTest, SecretServiceKeepsCredentialsAcrossStoresUntilForgotten)
{
    REQUIRE_PROGRAM("dbus-daemon");
    REQUIRE_PROGRAM("gnome-keyring-daemon");
    {
        PrivateSessionBus bus;
        ASSERT_TRUE(bus.started());
        Keyring keyring(bus);
        ASSERT_TRUE(keyring.started()) << "gnome-keyring-daemon did not take org.freedesktop.secrets";
        const QString id = QStringLiteral("5A:1E:72:0C:4B:91");
        {
            CredentialStore store;
            EXPECT_EQ(storeAndWait(store, id, QStringLiteral("Old name"), QByteArray("older")),
                      CredentialStore::Where::SecretService);
            EXPECT_EQ(storeAndWait(store, id, QStringLiteral("Living Room"), credentials),
                      CredentialStore::Where::SecretService);
        }
        {
            CredentialStore store;
            EXPECT_EQ(loadAndWait(store, id), std::optional<QByteArray>(credentials));
            EXPECT_EQ(loadAndWait(store, QStringLiteral("00:00:00:00:00:00")),
                      std::nullopt);
        }
        // One entry, replaced, with a label a person can read in a keyring manager.
        EXPECT_EQ(labelsInKeyring(id), QStringList{QStringLiteral("AirPlay pairing with Living Room")});
        EXPECT_FALSE(anyFileContains(keyring.home(), credentials.left(64)));
        {
            CredentialStore store;
            EXPECT_TRUE(forgetAndWait(store, id));
            EXPECT_EQ(loadAndWait(store, id), std::nullopt);
        }
        EXPECT_TRUE(labelsInKeyring(id).isEmpty());
    }
}

TEST_F(CredentialStoreTest, OtherApplicationsItemsAreNeitherReadNorForgotten)
{
    REQUIRE_PROGRAM("dbus-daemon");
    REQUIRE_PROGRAM("gnome-keyring-daemon");
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.started());
    Keyring keyring(bus);
    ASSERT_TRUE(keyring.started()) << "gnome-keyring-daemon did not take org.freedesktop.secrets";
    const QString id = QStringLiteral("3C:22:FB:90:17:6E");
    const char* const theirs = "another application's secret";
    ASSERT_TRUE(storeOtherApplicationsItem(id, theirs));

    // Alone in the keyring, their item is no pairing of ours: not loaded, not
    // reported by the route menu's probe, not deleted by a forget.
    KnownPairings& pairings = KnownPairings::shared();
    pairings.probe(id);
    // The store answers in the order it was asked: this load comes back
    // after the probe's.
    bool loaded = false;
    pairings.load(id, [&](std::optional<QByteArray> value) {
        loaded = true;
        EXPECT_EQ(value, std::nullopt) << "another application's item was read";
    });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    EXPECT_FALSE(pairings.isPaired(id)) << "another application's item counted as a pairing";
    {
        CredentialStore store;
        EXPECT_EQ(loadAndWait(store, id), std::nullopt) << "another application's item was read";
        EXPECT_TRUE(forgetAndWait(store, id));
    }
    EXPECT_EQ(otherApplicationsSecret(id), std::optional<std::string>(theirs)) << "forget deleted their item";

    // Beside it, a pairing kept the way earlier versions kept theirs is ours:
    // libsecret wrote our schema's name with it although those versions did
    // not match on it, so it is found, and forgetting takes it alone.
    ASSERT_TRUE(storeAsEarlierVersionsDid(id, credentials));
    const auto ours = itemsInKeyring(id);
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours[0].count(QStringLiteral("xdg:schema")) ? ours[0].at(QStringLiteral("xdg:schema")) : QString(),
              QString::fromLatin1(CredentialStore::schemaName()));
    {
        CredentialStore store;
        EXPECT_EQ(loadAndWait(store, id), std::optional<QByteArray>(credentials));
        EXPECT_TRUE(forgetAndWait(store, id));
        EXPECT_EQ(loadAndWait(store, id), std::nullopt);
    }
    EXPECT_TRUE(itemsInKeyring(id).empty());
    EXPECT_EQ(otherApplicationsSecret(id), std::optional<std::string>(theirs)) << "forget deleted their item";
}

TEST_F(CredentialStoreTest, KeyringThatWouldHaveToPromptFallsBackToMemory)
{
    REQUIRE_PROGRAM("dbus-daemon");
    REQUIRE_PROGRAM("gnome-keyring-daemon");
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.started());
    Keyring keyring(bus, /*unlock=*/false);
    ASSERT_TRUE(keyring.started());
    const QString id = QStringLiteral("AA:BB:CC:DD:EE:04");
    CredentialStore store(3s);
    EXPECT_EQ(storeAndWait(store, id, QStringLiteral("Guest Room"), credentials), CredentialStore::Where::Memory);
    EXPECT_EQ(loadAndWait(store, id), std::optional<QByteArray>(credentials));
    EXPECT_TRUE(labelsInKeyring(id).isEmpty());
}

TEST_F(CredentialStoreTest, BusWithoutProviderFallsBackToMemoryAndActivatesNothing)
{
    REQUIRE_PROGRAM("dbus-daemon");
    PrivateSessionBus bus(/*activatable=*/true);
    ASSERT_TRUE(bus.started());
    const QString id = QStringLiteral("AA:BB:CC:DD:EE:01");
    {
        CredentialStore store;
        EXPECT_EQ(storeAndWait(store, id, QStringLiteral("Bedroom"), credentials), CredentialStore::Where::Memory);
    }
    {
        // Memory lasts for the process, not for one store.
        CredentialStore store;
        EXPECT_EQ(loadAndWait(store, id), std::optional<QByteArray>(credentials));
        EXPECT_TRUE(forgetAndWait(store, id));
        EXPECT_EQ(loadAndWait(store, id), std::nullopt);
    }
    EXPECT_FALSE(bus.activated()) << "the store had the bus start a Secret Service";
}

TEST_F(CredentialStoreTest, NoSessionBusUsesMemoryAndStartsNothing)
{
    QTemporaryDir runtime;  // no "bus" socket in it
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    ASSERT_FALSE(CredentialStore::sessionBusReachable());
    const std::set<pid_t> before = children();
    const QString id = QStringLiteral("AA:BB:CC:DD:EE:02");
    {
        CredentialStore store;
        EXPECT_EQ(storeAndWait(store, id, QStringLiteral("Kitchen"), credentials), CredentialStore::Where::Memory);
        EXPECT_EQ(loadAndWait(store, id), std::optional<QByteArray>(credentials));
        EXPECT_TRUE(forgetAndWait(store, id));
        EXPECT_EQ(loadAndWait(store, id), std::nullopt);
    }
    EXPECT_EQ(children(), before) << "something was started (a bus autolaunched?)";
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));

    // An address that asks for autolaunching counts as none.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "autolaunch:");
    EXPECT_FALSE(CredentialStore::sessionBusReachable());
}

// A Secret Service that takes the name and never answers: the store gives up
// at its deadline, the event loop turns all the while, and a store destroyed
// with an operation in flight neither hangs nor calls back.
class SilentProvider {
public:
    explicit SilentProvider(const PrivateSessionBus& bus)
        : connection_(bus.connect())
    {
        if (connection_ == nullptr) {
            return;
        }
        g_dbus_connection_add_filter(
            connection_,
            [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer calls) -> GDBusMessage* {
                if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
                    ++*static_cast<std::atomic<int>*>(calls);
                    g_object_unref(message);
                    return nullptr;  // never answered
                }
                return message;
            },
            &calls_, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr, nullptr);
        owned_ = reply != nullptr;
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
    }

    ~SilentProvider()
    {
        if (connection_ != nullptr) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
    }

    SilentProvider(const SilentProvider&) = delete;
    SilentProvider& operator=(const SilentProvider&) = delete;

    bool owned() const { return owned_; }
    int calls() const { return calls_; }

private:
    GDBusConnection* connection_;
    std::atomic<int> calls_{0};
    bool owned_ = false;
};

TEST_F(CredentialStoreTest, SilentSecretServiceMeetsTheDeadlineWithoutBlocking)
{
    REQUIRE_PROGRAM("dbus-daemon");
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.started());
    SilentProvider provider(bus);
    ASSERT_TRUE(provider.owned());
    const QString id = QStringLiteral("AA:BB:CC:DD:EE:03");
    {
        CredentialStore store(300ms);
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        EXPECT_EQ(storeAndWait(store, id, QStringLiteral("Study"), credentials), CredentialStore::Where::Memory);
        EXPECT_GT(ticks, 3) << "the event loop stood still while the store waited";
        EXPECT_EQ(loadAndWait(store, id), std::optional<QByteArray>(credentials));
        EXPECT_TRUE(forgetAndWait(store, id));
    }
    {
        bool called = false;
        auto store = std::make_unique<CredentialStore>(std::chrono::milliseconds(60000));
        const int before = provider.calls();
        store->store(id, QStringLiteral("Study"), credentials, [&](CredentialStore::Where) { called = true; });
        ASSERT_TRUE(waitFor([&] { return provider.calls() > before; })) << "the store never asked the provider";
        store.reset();  // cancels the call that would wait a minute
        QCoreApplication::processEvents();
        EXPECT_FALSE(called);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Orphans of our children become ours, so none can escape the check.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
