#pragma once

#include "core/CancelToken.h"
#include "update/AppUpdater.h"

#include <QObject>
#include <functional>

namespace pelorin {

class AppModel;
class UpdateSession;

// The self-update feature's own state inside an app model: its HTTP session (on
// the model's timers), what it knows about the running copy, and how the app
// ends once the swap script runs. A child of the model, made at first use with
// the running process's values; tests attach one with their own before the
// first check.
class UpdateController : public QObject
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

    // The model's controller, made with the running process's values when it has
    // none.
    static UpdateController& of(AppModel& model);
    static const UpdateController& of(const AppModel& model);
    // Replaces the model's controller (before any check or installation runs).
    static UpdateController& attach(AppModel& model, Environment environment);

    UpdateSession& session() const { return *m_session; }
    const Environment& environment() const { return m_environment; }
    // Fires when the model goes away, ending whatever runs for it.
    CancelToken lifetime() const { return m_lifetime.token(); }

    static void quitApplication();

    ~UpdateController() override;

private:
    UpdateController(AppModel& model, Environment environment);

    Environment m_environment;
    UpdateSession* m_session;
    CancelSource m_lifetime;
};

} // namespace pelorin
