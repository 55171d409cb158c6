#include "asknimbra/AskNimbraController.h"

#include "app/AppModel.h"
#include "asknimbra/AskNimbraPanelController.h"
#include "asknimbra/AskNimbraSession.h"
#include "asknimbra/LogCategories.h"
#include "client/PelorinAPIClient.h"
#include "platform/URLOpener.h"

#include <QKeySequence>
#include <QPointer>

namespace pelorin {

namespace {

const QKeyCombination askNimbraKey(Qt::AltModifier, Qt::Key_Space);
// How a desktop that keeps shortcuts itself lists the key; the id keeps the user's choice of keys.
const QString askNimbraShortcutID = QStringLiteral("ask-nimbra");
const QString askNimbraShortcutDescription = QStringLiteral("Open or close Ask Nimbra");

const char* loggedReason(GlobalHotKey::Unavailability why)
{
    switch (why) {
    case GlobalHotKey::Unavailability::noGlobalKeys:
        return "the desktop gives no global keys";
    case GlobalHotKey::Unavailability::taken:
        return "another program holds the key";
    case GlobalHotKey::Unavailability::declined:
        return "the desktop declined the shortcut";
    case GlobalHotKey::Unavailability::unassigned:
        return "the desktop bound the shortcut to no keys";
    case GlobalHotKey::Unavailability::noAnswer:
        return "the desktop has not answered";
    }
    return "";
}

} // namespace

AskNimbraController::AskNimbraController(AppModel& model, Clock& clock, TimerSource& timers, URLOpener& opener,
                                         QObject* parent)
    : QObject(parent), m_model(model), m_clock(clock), m_timers(timers), m_opener(opener)
{
    connect(&model, &AppModel::started, this, &AskNimbraController::setUpAskNimbra);
    connect(&model, &AppModel::askNimbraShortcutEnabledChanged, this, &AskNimbraController::updateAskNimbraShortcut);
}

AskNimbraController::~AskNimbraController() = default;

void AskNimbraController::setUpAskNimbra()
{
    if (m_panel) {
        return;
    }
    const QPointer<AppModel> weak(&m_model);
    auto client = [weak]() -> std::shared_ptr<PelorinAPIClient> {
        if (!weak) {
            return nullptr;
        }
        try {
            return weak->configuredClient();
        } catch (const std::exception&) {
            // A base URL the client refuses: the question fails with "Connect Pelorin first.".
            return nullptr;
        }
    };
    AskNimbraView::Actions actions;
    actions.sponsor = [weak]() -> std::optional<QString> {
        if (!weak) {
            return std::nullopt;
        }
        std::optional<QString> userID;
        if (LiveStore* store = weak->liveStore()) {
            userID = store->userID();
        }
        return AskNimbraSession::sponsor(weak->watchedProjectOrder(), weak->availableProjects(), userID);
    };
    actions.openBoard = [weak] {
        if (weak) {
            weak->openDashboard(std::nullopt);
        }
    };
    actions.openLink = [self = QPointer<AskNimbraController>(this)](const QUrl& url) {
        if (self) {
            self->m_opener.open(url);
        }
    };
    m_panel = std::make_unique<AskNimbraPanelController>(
        std::make_unique<AskNimbraSession>(std::move(client), m_clock, m_timers), std::move(actions), m_clock,
        m_timers);
    // At start a desktop that keeps shortcuts gives back the one it kept, without asking the user.
    registerAskNimbraShortcut(/*reuseKept=*/true);
}

void AskNimbraController::updateAskNimbraShortcut()
{
    // The user turned the key on (or off): a desktop that asks before binding may ask now.
    registerAskNimbraShortcut(/*reuseKept=*/false);
}

void AskNimbraController::registerAskNimbraShortcut(bool reuseKept)
{
    // The old key is released before a new one is asked for, so it never competes with itself.
    m_hotKey.reset();
    m_registrationProblem.reset();
    if (m_model.preferences().askNimbraShortcutEnabled) {
        const QPointer<AskNimbraController> self(this);
        GlobalHotKey::Registration registration = GlobalHotKey::create(
            askNimbraKey,
            [self] {
                if (self && self->m_panel) {
                    self->m_panel->toggle();
                }
            },
            GlobalHotKey::Listing{askNimbraShortcutID, askNimbraShortcutDescription, reuseKept}, m_clock, m_timers);
        m_registrationProblem = registration.unavailable;
        m_hotKey = std::move(registration.hotKey);
        if (m_hotKey) {
            // The desktop's portal answers later, and the user may change the keys there.
            connect(m_hotKey.get(), &GlobalHotKey::changed, this, &AskNimbraController::publishAskNimbraShortcut);
        }
    }
    publishAskNimbraShortcut();
}

void AskNimbraController::publishAskNimbraShortcut()
{
    if (const GlobalHotKey* hotKey = m_hotKey.get()) {
        m_model.setAskNimbraShortcut(hotKey->keys(), hotKey->unavailable());
        if (!hotKey->isPending()) {
            logAskNimbraShortcut(hotKey->unavailable());
        }
    } else {
        // Switched off, or refused at once: no keys to name.
        m_model.setAskNimbraShortcut(QString(), m_registrationProblem);
        if (m_registrationProblem) {
            logAskNimbraShortcut(m_registrationProblem);
        }
    }
}

void AskNimbraController::logAskNimbraShortcut(std::optional<GlobalHotKey::Unavailability> problem)
{
    // Once per new reason: the desktop reports again whenever anything about the shortcut changes.
    if (problem && problem != m_loggedShortcutProblem) {
        qCWarning(lcAskNimbra, "the %s hot key is not available: %s",
                  qUtf8Printable(QKeySequence(askNimbraKey).toString(QKeySequence::PortableText)),
                  loggedReason(*problem));
    }
    m_loggedShortcutProblem = problem;
}

void AskNimbraController::showAskNimbra()
{
    setUpAskNimbra();
    m_panel->show();
}

} // namespace pelorin
