#include "platform/linux/KeychainStore.h"

#include "platform/KeychainError.h"
#include "platform/SecretStoreProbe.h"
#include "support/AsyncTest.h"
#include "support/CapturingLog.h"
#include "support/PrivateBusChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <gtest/gtest.h>

using namespace pelorin;

namespace {

// Set by scripts/test, which starts an unlocked keyring on its private session bus.
const char expectSecretServiceVariable[] = "PELORIN_TEST_EXPECT_SECRET_SERVICE";
// Set only in the child process that runs on a bus without any secret store; holds the token.
const char childTokenVariable[] = "PELORIN_TEST_KEYCHAIN_CHILD_TOKEN";

// An item of its own for each run, so runs never see each other's tokens.
KeychainStore isolatedStore()
{
    KeychainStore store;
    store.service += QStringLiteral(".test-") + QString::number(QCoreApplication::applicationPid());
    return store;
}

// A session bus with nothing on it and nothing it could start.
QString writeEmptyBusConfig(const QString& folder)
{
    const QString path = folder + QStringLiteral("/bus.conf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write(test::emptySessionBusConfig(QStringLiteral("unix:dir=") + folder));
    return path;
}

QStringList filesHolding(const QString& root, const QList<QByteArray>& needles)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray bytes = file.readAll();
        for (const QByteArray& needle : needles) {
            if (bytes.contains(needle)) {
                found.append(path);
                break;
            }
        }
    }
    return found;
}

QStringList filesUnder(const QString& folder, const QStringList& ignored)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (std::none_of(ignored.begin(), ignored.end(), [&](const QString& part) { return path.contains(part); })) {
            found.append(path);
        }
    }
    return found;
}

} // namespace

TEST(KeychainStore, SavesReadsReplacesAndDeletesOneItemInTheSecretService)
{
    if (qEnvironmentVariableIsSet(childTokenVariable)) {
        GTEST_SKIP() << "the child process has no secret service";
    }
    if (!test::runTask(SecretStoreProbe::isAvailable())) {
        if (qEnvironmentVariableIsSet(expectSecretServiceVariable)) {
            FAIL() << "scripts/test should have started an unlocked keyring on this bus";
        }
        GTEST_SKIP() << "no secret service on this session bus (run through scripts/test)";
    }

    const KeychainStore store = isolatedStore();
    test::runTask(store.deleteToken());
    test::CapturingLog log{{QStringLiteral("pelorin.platform")}};
    EXPECT_EQ(test::runTask(store.readToken()), std::nullopt);

    test::runTask(store.saveToken(QStringLiteral("token-1 ✓")));
    EXPECT_EQ(test::runTask(store.readToken()), QStringLiteral("token-1 ✓"));

    test::runTask(store.saveToken(QStringLiteral("token-2")));
    EXPECT_EQ(test::runTask(store.readToken()), QStringLiteral("token-2"));

    // Service and account together name the item.
    KeychainStore otherAccount = store;
    otherAccount.account = QStringLiteral("other-account");
    EXPECT_EQ(test::runTask(otherAccount.readToken()), std::nullopt);
    KeychainStore otherService = store;
    otherService.service += QStringLiteral(".other");
    EXPECT_EQ(test::runTask(otherService.readToken()), std::nullopt);

    test::runTask(store.deleteToken());
    EXPECT_EQ(test::runTask(store.readToken()), std::nullopt);
    // Deleting what is not there is no failure.
    EXPECT_NO_THROW(test::runTask(store.deleteToken()));

    // Every operation's outcome is logged, never the token.
    const QStringList messages = log.messages();
    const QStringList expected{
        QStringLiteral("keyring: no token stored"), QStringLiteral("keyring: token saved"),
        QStringLiteral("keyring: token read"),      QStringLiteral("keyring: token saved"),
        QStringLiteral("keyring: token read"),      QStringLiteral("keyring: no token stored"),
        QStringLiteral("keyring: no token stored"), QStringLiteral("keyring: token deleted"),
        QStringLiteral("keyring: no token stored"),
    };
    ASSERT_EQ(messages.size(), expected.size() + 1) << messages.join(u'\n').toStdString();
    EXPECT_EQ(messages.mid(0, expected.size()), expected);
    // The secret store may or may not tell a missing item from a deleted one.
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("keyring: "))) << messages.last().toStdString();
    EXPECT_FALSE(messages.last().contains(QStringLiteral("failed")));
    for (const QString& message : messages) {
        EXPECT_FALSE(message.contains(QStringLiteral("token-"))) << message.toStdString();
    }
}

// Runs the test below in a child process with a home of its own, then looks through that home for
// the token. The child runs on a session bus where no secret store runs or can be started, and
// again with no session bus at all on a desktop where the keyring library picks its wallet backend:
// that is where the library would fall back to a plain settings file if it were allowed to.
TEST(KeychainStore, WithoutASecretServiceNothingIsStoredAnywhere)
{
    if (qEnvironmentVariableIsSet(childTokenVariable)) {
        GTEST_SKIP() << "runs in the parent process only";
    }
    struct Setting
    {
        const char* name;
        bool withBus;
        // Environment of the desktop session, which the keyring library picks its backend by.
        QMap<QString, QString> desktop;
    };
    const Setting settings[] = {
        {"empty session bus", true, {}},
        {"no session bus, wallet desktop",
         false,
         {{QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE")},
          {QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("4")}}},
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString token = QStringLiteral("pelorin-secret-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            const QString folder = root.filePath(QString::fromLatin1(name).toLower());
            ASSERT_TRUE(QDir().mkpath(folder));
            environment.insert(QString::fromLatin1(name), folder);
        }
        const QString runtime = root.filePath(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QString::fromLatin1(childTokenVariable), token);
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_SESSION_VERSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID"}) {
            environment.remove(QString::fromLatin1(name));
        }
        for (auto it = setting.desktop.constBegin(); it != setting.desktop.constEnd(); ++it) {
            environment.insert(it.key(), it.value());
        }

        const QString testProgram = QCoreApplication::applicationFilePath();
        const QString filter = QStringLiteral("--gtest_filter=KeychainStoreWithoutSecretService.*");
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        if (setting.withBus) {
            const QString busConfig = writeEmptyBusConfig(runtime);
            ASSERT_FALSE(busConfig.isEmpty());
            child.setProcessEnvironment(environment);
            child.start(QStringLiteral("dbus-run-session"),
                        {QStringLiteral("--config-file=") + busConfig, QStringLiteral("--"), testProgram, filter});
        } else {
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=") + runtime + QStringLiteral("/no-bus-here"));
            environment.remove(QStringLiteral("DISPLAY"));
            child.setProcessEnvironment(environment);
            child.start(testProgram, {filter});
        }
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString output = QString::fromUtf8(child.readAll());

        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[       OK ] KeychainStoreWithoutSecretService.")))
            << output.toStdString();
        EXPECT_EQ(filesHolding(root.path(), {token.toUtf8(), token.toUtf8().toBase64()}), QStringList());
        // Nor was any settings file made: the token may have been written and deleted again.
        for (const char* folder : {"home", "xdg_config_home", "xdg_data_home"}) {
            EXPECT_EQ(filesUnder(root.filePath(QString::fromLatin1(folder)), {QStringLiteral("/fontconfig/")}),
                      QStringList());
        }
    }
}

TEST(KeychainStoreWithoutSecretService, ReadsNoTokenAndRefusesToSaveOrDelete)
{
    const QString token = qEnvironmentVariable(childTokenVariable);
    if (token.isEmpty()) {
        GTEST_SKIP() << "runs in the child process of WithoutASecretServiceNothingIsStoredAnywhere";
    }
    ASSERT_FALSE(test::runTask(SecretStoreProbe::isAvailable()));

    test::CapturingLog log{{QStringLiteral("pelorin.platform")}};
    const KeychainStore store;
    EXPECT_EQ(test::runTask(store.readToken()), std::nullopt);

    try {
        test::runTask(store.saveToken(token));
        ADD_FAILURE() << "saving without a secret store succeeded";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.kind(), KeychainError::Kind::unavailable);
        EXPECT_TRUE(error.message().contains(QStringLiteral("keyring is not available"))) << error.what();
    }
    EXPECT_EQ(test::runTask(store.readToken()), std::nullopt);

    EXPECT_THROW(test::runTask(store.deleteToken()), KeychainError);

    // The failures are logged (the user sees them only as a message), the token never.
    const QStringList messages = log.messages();
    EXPECT_EQ(
        messages.filter(QStringLiteral("keyring: saving the token failed: This computer's keyring is not available"))
            .size(),
        1)
        << messages.join(u'\n').toStdString();
    EXPECT_EQ(messages.filter(QStringLiteral("keyring: deleting the token failed: ")).size(), 1);
    for (const QString& message : messages) {
        EXPECT_FALSE(message.contains(token)) << message.toStdString();
    }
}

TEST(KeychainError, MessageIsTheStoresOwnTextOrTheStatus)
{
    EXPECT_EQ(KeychainError::unexpectedStatus(-25300).message(), QStringLiteral("Keychain error -25300."));
    EXPECT_EQ(KeychainError::unexpectedStatus(7, QStringLiteral(" ")).message(), QStringLiteral("Keychain error 7."));
    EXPECT_EQ(
        KeychainError::unexpectedStatus(4, QStringLiteral("Cannot create an item in a locked collection")).message(),
        QStringLiteral("Cannot create an item in a locked collection"));
}
