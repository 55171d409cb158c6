#pragma once

#include "platform/GlobalHotKey.h"

#include <QObject>
#include <memory>
#include <optional>

namespace pelorin {

class AppModel;
class AskNimbraPanelController;
class Clock;
class TimerSource;
class URLOpener;

// The assistant feature: the panel with its session, the global hot key that toggles it, and the
// key's state published on the model (available, its keys, why it is missing). It sets the panel
// up when the model starts, and registers the key again whenever the model's shortcut switch is
// set. The model outlives it. Main thread only.
class AskNimbraController final : public QObject
{
    Q_OBJECT

public:
    AskNimbraController(AppModel& model, Clock& clock, TimerSource& timers, URLOpener& opener,
                        QObject* parent = nullptr);
    ~AskNimbraController() override;

    // Makes the panel's controller and registers the key (a desktop that keeps shortcuts gives back
    // the one it kept). Runs once; later calls do nothing.
    void setUpAskNimbra();
    // The user turned the key on (or off): registers it again, or releases it.
    void updateAskNimbraShortcut();
    // Shows the panel, setting the assistant up first if needed (the popover's action).
    void showAskNimbra();

private:
    // Drops the hot key and, with the switch on, registers it again; `reuseKept` at start.
    void registerAskNimbraShortcut(bool reuseKept);
    // Publishes the hot key's state on the model (it may settle later).
    void publishAskNimbraShortcut();
    // Logs why the settled key does not work, once per new reason; a key that works clears it.
    void logAskNimbraShortcut(std::optional<GlobalHotKey::Unavailability> problem);

    AppModel& m_model;
    Clock& m_clock;
    TimerSource& m_timers;
    URLOpener& m_opener;
    std::unique_ptr<AskNimbraPanelController> m_panel;
    std::unique_ptr<GlobalHotKey> m_hotKey;
    // Why registering the key failed at once; the hot key's own answer wins once it exists.
    std::optional<GlobalHotKey::Unavailability> m_registrationProblem;
    // The reason last logged; none once the key worked.
    std::optional<GlobalHotKey::Unavailability> m_loggedShortcutProblem;
};

} // namespace pelorin
