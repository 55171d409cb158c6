/*
 * Decides when to look for a new release, runs the check and the installation as coroutines, and
 * writes their outcome to the model. The schedule, a wake and the calls of other features all lead
 * to two static coroutines, runCheck and runInstall, which take a QPointer because the controller
 * can be destroyed while they are suspended. The installing status in the model works as the lock:
 * both back out when they find it set. A failure is split in two, its message for the update
 * status and its log wording for noteFailure.
 */
#include "update/UpdateController.h"

#include "app/AppModel.h"
#include "client/ClientIdentity.h"
#include "core/Clock.h"
#include "core/TimerSource.h"
#include "platform/DetachedTask.h"
#include "platform/URLOpener.h"
#include "platform/WakeMonitor.h"
#include "update/AppVersion.h"
#include "update/LogCategories.h"
#include "update/UpdateSession.h"
#include "update/UpdateStepFailure.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>

namespace pelorin {

namespace {

bool isInstalling(const AppModel& model)
{
    return model.updateStatus().is<UpdateStatus::Installing>();
}

// The deployment whose downloads the updater reads, as log lines name it.
QString hostOf(const QString& baseURL)
{
    return QUrl(baseURL).host();
}

} // namespace

UpdateController::UpdateController(AppModel& model, Clock& clock, TimerSource& timers, URLOpener& opener,
                                   WakeMonitor& wake)
    : UpdateController(model, clock, timers, opener, wake, Environment{})
{}

UpdateController::UpdateController(AppModel& model, Clock& clock, TimerSource& timers, URLOpener& opener,
                                   WakeMonitor& wake, Environment environment, QObject* parent)
    : QObject(parent), m_model(model), m_clock(clock), m_timers(timers), m_opener(opener),
      m_environment(std::move(environment)), m_session(new UpdateSession(timers, this))
{
    connect(&model, &AppModel::started, this, &UpdateController::checkWhenDue);
    connect(&wake, &WakeMonitor::didWake, this, [this] {
        // A wake before the model has started finds no timer here and so cannot begin the schedule
        // early.
        if (m_nextCheck) {
            checkWhenDue();
        }
    });
}

UpdateController::~UpdateController()
{
    // The timer's callback captures `this`, so the timer goes first; the cancel then reaches
    // whatever still holds a token of m_lifetime.
    m_nextCheck.reset();
    m_lifetime.cancel();
}

bool UpdateController::checkDue(const std::optional<QDateTime>& lastCheck, const QDateTime& now)
{
    // With a last check at 12:00:00 the next is due at 18:00:00 sharp, 21,600,000 ms later, and
    // not a millisecond before. If the clock is set back, the difference is negative and no check
    // is due.
    return !lastCheck || lastCheck->msecsTo(now) >= std::chrono::milliseconds(checkInterval).count();
}

void UpdateController::checkWhenDue()
{
    m_nextCheck.reset();
    const QDateTime now = m_clock.now();
    if (checkDue(m_lastUpdateCheck, now)) {
        runDetached(checkForUpdate(now), lcUpdate(), QStringLiteral("the scheduled update check"));
    }
    // A check that began has dated itself before its first suspension (tasks start at once); one
    // that could not begin leaves the check due.
    const std::chrono::milliseconds wait =
        checkDue(m_lastUpdateCheck, now)
            ? std::chrono::milliseconds(retryInterval)
            : std::chrono::milliseconds(now.msecsTo(m_lastUpdateCheck->addSecs(checkInterval.count())));
    // A check that has just begun gives a wait of the full six hours. A wake at 15:00 after a
    // check at 12:00 starts none and waits the three hours that remain. The wait cannot be zero or
    // negative, since a check that is due takes the retry branch.
    m_nextCheck = m_timers.start(wait, [this] { checkWhenDue(); });
}

QCoro::Task<void> UpdateController::checkForUpdate(QDateTime now)
{
    // A member coroutine would hold a bare `this` across its suspensions; the static one holds a
    // pointer that turns null when the controller is destroyed.
    return runCheck(QPointer<UpdateController>(this), std::move(now));
}

QCoro::Task<void> UpdateController::installUpdate()
{
    return runInstall(QPointer<UpdateController>(this));
}

bool UpdateController::canInstall() const
{
    return m_environment.install.canInstall();
}

void UpdateController::install()
{
    runDetached(installUpdate(), lcUpdate(), QStringLiteral("the update's installation"));
}

void UpdateController::checkNow()
{
    runDetached(checkForUpdate(m_clock.now()), lcUpdate(), QStringLiteral("the update check"));
}

void UpdateController::noteFailure(QString& lastLogged, const QString& line)
{
    // Once per failure: a check that fails alike every six hours, or an installation tried again, says
    // it once.
    if (!line.isEmpty() && line != lastLogged) {
        qCWarning(lcUpdate, "%s", qUtf8Printable(line));
    }
    // A success arrives as an empty line and wipes the memory, so the same failure is logged anew
    // after it: fail, fail, succeed, fail gives two log lines.
    lastLogged = line;
}

void UpdateController::quitApplication()
{
    // Queued, so the quit runs from the event loop and not inside the coroutine that asked for it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

QCoro::Task<void> UpdateController::runCheck(QPointer<UpdateController> self, QDateTime now)
{
    AppModel& model = self->m_model;
    // This return and the next leave m_lastUpdateCheck as it was, which is how checkWhenDue can
    // tell that the check did not begin.
    if (isInstalling(model)) {
        co_return;
    }
    // A copy, because the preferences can change during the read and the log has to name the host
    // that was asked.
    const QString baseURL = model.preferences().baseURL;
    if (!ReleaseManifest::downloadsURL(baseURL)) {
        co_return;
    }
    self->m_lastUpdateCheck = now;
    model.setUpdateStatus(UpdateStatus::checking());
    qCInfo(lcUpdate, "checking for an update");

    std::optional<ReleaseManifest> manifest;
    std::optional<QString> failure;
    QString logged;
    try {
        QCoro::Task<ReleaseManifest> read = self->m_session->manifest(baseURL, self->m_lifetime.token());
        manifest = co_await read;
    } catch (const Cancelled&) {
        co_return;
    } catch (const Error& error) {
        failure = error.message();
        logged = loggedFailure(error, hostOf(baseURL));
    }
    // A check that ends while an installation runs writes nothing: it would offer
    // a second one.
    if (!self || isInstalling(self->m_model)) {
        co_return;
    }
    self->noteFailure(self->m_loggedCheckFailure,
                      failure ? QStringLiteral("update check failed: ") + logged : QString());
    if (failure) {
        self->m_model.setUpdateStatus(UpdateStatus::failed(*failure));
        co_return;
    }
    const bool newer = AppVersion::compare(manifest->version, ClientIdentity::version()) > 0;
    if (newer) {
        // In the form it was read: the manifest's own text is the server's.
        qCInfo(lcUpdate, "version %s is available", qUtf8Printable(AppVersion::parsed(manifest->version)));
    } else {
        qCInfo(lcUpdate, "up to date");
    }
    // An offer from an earlier check is withdrawn when the manifest no longer names a newer
    // version. After a failed check it stays, because that path has already returned.
    self->m_model.setAvailableUpdate(newer ? manifest : std::nullopt);
    // This status is set for a newer version too: the offer itself lives in the model's available
    // update. `now` is when the check began, not when it ended.
    self->m_model.setUpdateStatus(UpdateStatus::upToDate(now));
}

QCoro::Task<void> UpdateController::runInstall(QPointer<UpdateController> self)
{
    AppModel& model = self->m_model;
    if (!model.availableUpdate()) {
        co_return;
    }
    const QString baseURL = model.preferences().baseURL;
    if (!ReleaseManifest::downloadsURL(baseURL) || isInstalling(model)) {
        co_return;
    }
    // Copied into the coroutine's frame, so the installation does not depend on what the model
    // holds while it is suspended.
    const ReleaseManifest manifest = *model.availableUpdate();
    if (!self->canInstall()) {
        // This copy cannot replace itself: the download opens in the browser
        // instead.
        const ReleaseManifest::Artifact& artifact = manifest.dmg ? *manifest.dmg : manifest.zip;
        // The disk image is preferred and the zip is the fallback. Without a usable address
        // nothing opens, and the update status is left alone either way.
        if (const std::optional<QUrl> url = ReleaseManifest::artifactURL(artifact, baseURL)) {
            self->m_opener.open(*url);
        }
        co_return;
    }

    // Nothing suspends between the isInstalling test above and this line, so a second call cannot
    // slip in between them.
    model.setUpdateStatus(UpdateStatus::installing());
    // A copy, so that what runs during and after the suspension does not reach into a controller
    // that may be gone.
    const Environment environment = self->m_environment;
    std::optional<QString> failure;
    QString logged;
    try {
        QCoro::Task<void> install =
            AppUpdater::install(manifest, baseURL, self->m_session, environment.install, self->m_lifetime.token());
        co_await install;
    } catch (const Cancelled&) {
        co_return;
    } catch (const UpdateStepFailure& error) {
        // This handler has to stand before the one for Error, its base class, since the first
        // match wins. For Step::signature the line logged begins with "update signature check
        // failed: ".
        failure = error.message();
        logged = QStringLiteral("update %1 failed: %2")
                     .arg(UpdateStepFailure::nameOf(error.step()), loggedFailure(error.failure(), hostOf(baseURL)));
    } catch (const Error& error) {
        failure = error.message();
        logged = QStringLiteral("update installation failed: ") + loggedFailure(error, hostOf(baseURL));
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // The offer stays, so the user can try again.
        self->noteFailure(self->m_loggedInstallFailure, logged);
        self->m_model.setUpdateStatus(UpdateStatus::failed(*failure));
        co_return;
    }
    // The status stays at installing, which keeps checks and further installations out until the
    // app has ended.
    environment.terminate();
}

} // namespace pelorin
