// pelorin-devserver: a stand-in Pelorin service on 127.0.0.1 for development, demos and the app's
// contract test. Prints its address; with --seed it also points this build's app at itself.
#include "DevServer.h"
#include "app/AppPreferences.h"
#include "core/BuildConfig.h"
#include "platform/PrivateFiles.h"
#include "platform/SettingsStore.h"
#include "platform/TokenStore.h"
#include "support/FakeStatusNotifierWatcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>

using namespace pelorin;
using pelorin::devserver::DevServer;

namespace {

// Turns round replaceFile's result, which counts as a failure when it holds something: true here
// means the data was written. The callers in main end the run with exit code 1 on false.
bool writePrivateFile(const QString& path, const QByteArray& data)
{
    return !PrivateFiles::replaceFile(path, data);
}

// Runs as a coroutine, so it takes its strings by value: they then live in its frame across the
// wait for the keyring. The ok pointer refers to a local in main, which stays valid because main
// blocks until the task ends. The flag turns true only after both the token and the settings are
// saved, so the caller must set it to false first.
QCoro::Task<void> seed(QString token, QString baseURL, bool notifications, bool* ok)
{
    try {
        const std::unique_ptr<TokenStore> keyring = TokenStore::createSystem();
        // The token goes first: when the keyring throws, control jumps to the catch below and the
        // stored settings stay untouched.
        co_await keyring->saveToken(std::move(token));
        SettingsStore& store = SettingsStore::standard();
        // Starts from the stored preferences, so the values not set below are saved as they were
        // loaded and not as defaults.
        AppPreferences preferences = AppPreferences::load(store);
        preferences.baseURL = std::move(baseURL);
        // Without the flag the loaded choice stays; seeding never switches notifications off.
        if (notifications) {
            preferences.notificationsEnabled = true;
        }
        // A failed save comes back as text, not as an exception. The token saved above stays in
        // the keyring, and returning early leaves the caller's flag false.
        if (const std::optional<QString> failure = preferences.save(store)) {
            std::fprintf(stderr, "devserver: could not save the app's settings: %s\n", qPrintable(*failure));
            co_return;
        }
        *ok = true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "devserver: could not seed the app: %s\n", error.what());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pelorin-devserver"));
    // The demo's terminal holds what its script prints: of the app's libraries' lines (the seeding's
    // "token saved" among them) only warnings show here. QT_LOGGING_RULES still turns the rest on.
    QLoggingCategory::setFilterRules(QStringLiteral("pelorin.*.debug=false\npelorin.*.info=false"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A stand-in Pelorin service on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption projects(
        QStringLiteral("projects"), QStringLiteral("Serve N projects made from the fixtures (default: the fixtures)."),
        QStringLiteral("N"));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("Send no realtime changes, new activity or new work."));
    const QCommandLineOption addressFile(QStringLiteral("address-file"),
                                         QStringLiteral("Write the base URL to FILE once listening."),
                                         QStringLiteral("FILE"));
    const QCommandLineOption tokenFile(QStringLiteral("token-file"),
                                       QStringLiteral("Write the session token to FILE (owner-only)."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption logFile(
        QStringLiteral("log"),
        QStringLiteral("Append one JSON line per request to FILE (time, method, path, query, status, ms)."),
        QStringLiteral("FILE"));
    const QCommandLineOption seedApp(
        QStringLiteral("seed"), QStringLiteral("Store the token in the keyring item and the address in the settings "
                                               "of this build's app id (%1).")
                                    .arg(QString::fromLatin1(build::appID)));
    const QCommandLineOption notifications(QStringLiteral("notifications"),
                                           QStringLiteral("With --seed: also switch the app's notifications on."));
    const QCommandLineOption watcher(
        QStringLiteral("watcher"), QStringLiteral("Also act as the panel's status-notifier watcher on the session bus "
                                                  "(for runs on a bare X server); ends when that bus goes away."));
    const QCommandLineOption releases(
        QStringLiteral("releases"),
        QStringLiteral("Publish the release manifest and files of DIR under /downloads/ (default: a manifest of "
                       "this build's own version)."),
        QStringLiteral("DIR"));
    parser.addOptions({projects, quiet, addressFile, tokenFile, logFile, seedApp, notifications, watcher, releases});
    // On --help or an unknown option this call ends the process itself, so nothing below has
    // started by then.
    parser.process(app);

    DevServer::Options options;
    // A missing or unreadable number becomes 0, so "--projects abc" acts like no option at all.
    options.projectCount = parser.value(projects).toInt();
    options.changes = !parser.isSet(quiet);
    options.releasesFolder = parser.value(releases);
    DevServer server(options);
    const QString base = server.baseURL().toString();

    QFile log(parser.value(logFile));
    if (parser.isSet(logFile)) {
        // Append keeps the lines of earlier runs, and Unbuffered hands each write to the system at
        // once, so the log can be followed while the server runs.
        if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            std::fprintf(stderr, "devserver: cannot write %s\n", qPrintable(parser.value(logFile)));
            return 1;
        }
        server.setRequestLog(&log);
    }

    // Declared ahead of the timer because the timer's handler holds a reference to it: locals are
    // destroyed in reverse order, so the timer is gone before the panel.
    std::unique_ptr<test::FakeStatusNotifierWatcher> panel;
    QTimer busWatch;
    if (parser.isSet(watcher)) {
        panel = std::make_unique<test::FakeStatusNotifierWatcher>();
        if (!panel->start()) {
            std::fprintf(stderr, "devserver: another status-notifier watcher runs on this bus\n");
            return 1;
        }
        // The panel it stands for lives as long as the desktop session's bus: so does the stand-in.
        QObject::connect(&busWatch, &QTimer::timeout, &app, [&panel] {
            if (!panel->connection().isConnected()) {
                std::fprintf(stderr, "devserver: the session bus went away\n");
                QCoreApplication::exit(0);
            }
        });
        // Checks every 2 seconds, so a lost bus is noticed about that long after at the latest,
        // and the process then ends with code 0.
        busWatch.start(2'000);
    }
    if (parser.isSet(seedApp)) {
        bool ok = false;
        // Spins an event loop until the coroutine is done, which lets the keyring's answers arrive
        // although app.exec() has not started.
        QCoro::waitFor(seed(server.token(), base, parser.isSet(notifications), &ok));
        if (!ok) {
            return 1;
        }
    }
    // The token is written without a line break, unlike the address below: demo_screenshots trims
    // the address it reads but takes the token file whole.
    if (parser.isSet(tokenFile) && !writePrivateFile(parser.value(tokenFile), server.token().toUtf8())) {
        std::fprintf(stderr, "devserver: cannot write %s\n", qPrintable(parser.value(tokenFile)));
        return 1;
    }
    // The address last: whoever waits for it finds everything else ready.
    if (parser.isSet(addressFile) && !writePrivateFile(parser.value(addressFile), base.toUtf8() + '\n')) {
        std::fprintf(stderr, "devserver: cannot write %s\n", qPrintable(parser.value(addressFile)));
        return 1;
    }
    std::printf("Pelorin stand-in service on %s (%lld projects)\n", qPrintable(base),
                static_cast<long long>(options.projectCount > 0 ? options.projectCount : 4));
    // Standard output is buffered in blocks when it goes to a pipe, and exec() does not return
    // while the server runs; without the flush a script would wait for the address line.
    std::fflush(stdout);
    return app.exec();
}
