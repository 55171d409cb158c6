// Renders the popover offscreen as the demo shows it: the app's own model against the stand-in
// service (started here as a child process), in a light and a dark palette, to PNG files. It fails
// when the popover lacks a section the stand-in fills (today's figures, the assistant's note, work
// waiting, activity), so a demo that looks broken is caught here.
// demo_screenshots STAND_IN OUTPUT_DIR

#include "ScreenshotPalette.h"
#include "app/AppModel.h"
#include "app/AppPreferences.h"
#include "core/Clock.h"
#include "core/TimerSource.h"
#include "platform/MemorySettingsStore.h"
#include "platform/TokenStore.h"
#include "popover/DrillRow.h"
#include "popover/NimbraCard.h"
#include "popover/PopoverScreen.h"
#include "popover/PopoverWindow.h"
#include "popover/PopoverWindowSource.h"
#include "popover/TodayLine.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

// The stand-in's session token, in memory: nothing of the user's keyring is touched.
class MemoryTokenStore final : public TokenStore
{
public:
    explicit MemoryTokenStore(QString token) : m_token(std::move(token)) {}
    QCoro::Task<std::optional<QString>> readToken() const override { co_return m_token; }
    QCoro::Task<void> saveToken(QString token) const override
    {
        m_token = std::move(token);
        co_return;
    }
    QCoro::Task<void> deleteToken() const override
    {
        m_token.reset();
        co_return;
    }

private:
    mutable std::optional<QString> m_token;
};

bool waitFor(const std::function<bool()>& done, int limitMilliseconds)
{
    const QDeadlineTimer deadline(limitMilliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    }
    return true;
}

// What the content lacks of what the stand-in serves; empty when nothing.
QStringList missingContent(const PopoverContent& content)
{
    QStringList missing;
    if (!content.now.today || content.now.today->figures.size() < 2) {
        missing.append(u"today's visitors and sign-ups"_s);
    }
    if (!content.nimbra) {
        missing.append(u"the assistant's note"_s);
    }
    if (!content.work || content.work->isEmpty()) {
        missing.append(u"work waiting for approval"_s);
    }
    if (!content.activity || content.activity->isEmpty() || !content.activityToday) {
        missing.append(u"today's activity"_s);
    }
    if (!content.now.online || content.projects.isEmpty() || !content.projects.first().online) {
        missing.append(u"visitors online"_s);
    }
    return missing;
}

// What the shown home screen lacks of its sections, read from its widgets.
QStringList missingSections(const PopoverWindow& window)
{
    QStringList missing;
    if (window.findChildren<TodayLine*>().isEmpty()) {
        missing.append(u"the Today line"_s);
    }
    if (window.findChildren<NimbraCard*>().isEmpty()) {
        missing.append(u"the Nimbra card"_s);
    }
    for (const QString& title : {u"Work"_s, u"Activity"_s}) {
        bool found = false;
        for (const DrillRow* row : window.findChildren<DrillRow*>()) {
            for (const QLabel* label : row->findChildren<QLabel*>()) {
                found |= label->text() == title;
            }
        }
        if (!found) {
            missing.append(u"the "_s + title + u" row"_s);
        }
    }
    return missing;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: demo_screenshots STAND_IN OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    if (!out.mkpath(u"."_s)) {
        std::fprintf(stderr, "cannot create %s\n", argv[2]);
        return 1;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // The stand-in, quiet so that the pictures do not change while they are taken.
    QTemporaryDir scratch;
    QProcess standIn;
    standIn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    standIn.setStandardOutputFile(QProcess::nullDevice());
    standIn.start(QString::fromLocal8Bit(argv[1]), {u"--quiet"_s, u"--token-file"_s, scratch.filePath(u"token"_s),
                                                    u"--address-file"_s, scratch.filePath(u"address"_s)});
    QFile address(scratch.filePath(u"address"_s));
    if (!waitFor([&] { return address.exists() || standIn.state() == QProcess::NotRunning; }, 60'000) ||
        standIn.state() != QProcess::Running) {
        std::fprintf(stderr, "demo_screenshots: the stand-in did not start\n");
        return 1;
    }
    QFile token(scratch.filePath(u"token"_s));
    if (!address.open(QIODevice::ReadOnly) || !token.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "demo_screenshots: the stand-in gave no address or token\n");
        return 1;
    }

    // The app's model as the app builds it, with its settings and token in memory.
    MemorySettingsStore settings;
    MemoryTokenStore tokens(QString::fromUtf8(token.readAll()));
    AppPreferences preferences;
    preferences.baseURL = QString::fromUtf8(address.readAll().trimmed());
    AppModel::Environment environment{settings};
    environment.tokenStore = &tokens;
    AppModel model(preferences, environment, /*startsAutomatically=*/true);

    QStringList missing;
    waitFor(
        [&] {
            missing = missingContent(PopoverWindowSource::popoverContent(model, QDateTime::currentDateTime(), false));
            return missing.isEmpty();
        },
        60'000);
    int status = 0;
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "demo_screenshots: the popover lacks %s\n", qPrintable(missing.join(u", "_s)));
        status = 1;
    }

    // The pointer away from the popover, so no row or button shows its hover.
    QCursor::setPos(0, 0);
    for (const bool dark : {false, true}) {
        QApplication::setPalette(screenshots::palette(dark));
        for (const auto& [name, route] :
             {std::pair{u"home"_s, PopoverScreen::Route::home}, std::pair{u"work"_s, PopoverScreen::Route::work},
              std::pair{u"activity"_s, PopoverScreen::Route::activity}}) {
            PopoverWindow window(PopoverWindowSource::fromAppModel(&model), SettingsMenu::Hooks{}, Clock::system(),
                                 TimerSource::system());
            window.showAt(std::nullopt, QRect(780, 0, 24, 24));
            if (!window.screen()) {
                std::fprintf(stderr, "demo_screenshots: the popover shows no dashboard\n");
                return 1;
            }
            window.screen()->setRoute(route);
            // The offscreen screen is small: show the whole screen rather than its capped height.
            window.screen()->setHeightCapped(false);
            window.setFixedHeight(window.screen()->preferredHeight());
            QApplication::processEvents();
            if (route == PopoverScreen::Route::home) {
                const QStringList sections = missingSections(window);
                if (!sections.isEmpty()) {
                    std::fprintf(stderr, "demo_screenshots: the home screen lacks %s\n",
                                 qPrintable(sections.join(u", "_s)));
                    status = 1;
                }
            }
            const QString file = out.filePath(u"demo-"_s + name + (dark ? u"-dark.png"_s : u"-light.png"_s));
            if (!window.grab().save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
            std::printf("%s\n", qPrintable(file));
            window.dismiss();
        }
    }
    standIn.terminate();
    standIn.waitForFinished(10'000);
    return status;
}
