#pragma once

#include "core/CancelToken.h"
#include "shared/UpdateFeature.h"
#include "update/AppUpdater.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pelorin {

class AppModel;
class Clock;
class Timer;
class TimerSource;
class UpdateSession;
class URLOpener;
class WakeMonitor;

// The self-update feature: the release check and its schedule, the installation, with their own HTTP
// session (on the timers it is handed), what they know about the running copy, and how the app ends
// once the swap script runs. The app makes one with the running process's values; tests make one
// with their own. It writes the model's published update fields; the model outlives it. Main thread
// only.
//
// The schedule starts when the model starts: a check whenever none has begun yet or the last one
// (a check asked for in Settings too) began `checkInterval` ago or more, signed in or not, so a failed
// check waits as long as one that worked. A check that cannot begin (no usable address, an installation
// running) is tried again `retryInterval` later. Timers do not run while the machine sleeps, so a wake
// reads the schedule again.
class UpdateController final : public QObject, public UpdateFeature
{
    Q_OBJECT

public:
    struct Environment
    {
        AppUpdater::Environment install = AppUpdater::Environment::running();
        // Ends the app after the swap script has started (it waits for this process
        // to end).
        std::function<void()> terminate = quitApplication;
    };

    static constexpr std::chrono::seconds checkInterval{21600};
    static constexpr std::chrono::seconds retryInterval{60};

    // With the running process's values. `clock` dates the checks, `timers` run the schedule and the
    // HTTP session's time-outs, `opener` opens a download this copy cannot install, `wake` tells of a
    // wake from sleep.
    UpdateController(AppModel& model, Clock& clock, TimerSource& timers, URLOpener& opener, WakeMonitor& wake);
    UpdateController(AppModel& model, Clock& clock, TimerSource& timers, URLOpener& opener, WakeMonitor& wake,
                     Environment environment, QObject* parent = nullptr);
    ~UpdateController() override;

    // Reads the release manifest of the stored base URL and offers a newer release. Never fails:
    // the outcome lands in the model's update status. Does nothing while an installation runs.
    QCoro::Task<void> checkForUpdate(QDateTime now);
    // Installs the offered release, or opens its download when this copy cannot replace itself.
    QCoro::Task<void> installUpdate();

    // The other features' plug: the same operations, left to run on by themselves (the check at the
    // time of the clock it was handed).
    bool canInstall() const override;
    void install() override;
    void checkNow() override;

    // When the release manifest was last checked; nothing before the first check.
    const std::optional<QDateTime>& lastUpdateCheck() const { return m_lastUpdateCheck; }
    // Whether a check is due at `now`, the last having begun at `lastCheck`.
    static bool checkDue(const std::optional<QDateTime>& lastCheck, const QDateTime& now);

    static void quitApplication();

private:
    // Checks when a check is due, then waits for the next one.
    void checkWhenDue();
    static QCoro::Task<void> runCheck(QPointer<UpdateController> self, QDateTime now);
    static QCoro::Task<void> runInstall(QPointer<UpdateController> self);
    // Logs `line` (a failure's, or empty after a success) unless it is `lastLogged`, and keeps it there.
    static void noteFailure(QString& lastLogged, const QString& line);

    AppModel& m_model;
    Clock& m_clock;
    TimerSource& m_timers;
    URLOpener& m_opener;
    Environment m_environment;
    UpdateSession* m_session;
    std::optional<QDateTime> m_lastUpdateCheck;
    // The schedule's wait for the next check; none before the model has started.
    std::unique_ptr<Timer> m_nextCheck;
    // The last failure of a check and of an installation as logged; empty after one that worked.
    QString m_loggedCheckFailure;
    QString m_loggedInstallFailure;
    // Fires when the controller goes away, ending whatever runs for it.
    CancelSource m_lifetime;
};

} // namespace pelorin
