#include "app/AppModel.h"
#include "asknimbra/AskNimbraPanelController.h"
#include "asknimbra/AskNimbraSession.h"
#include "client/PelorinAPIClient.h"
#include "platform/GlobalHotKey.h"
#include "platform/URLOpener.h"

#include <QPointer>

// The assistant's part of the app model: the panel controller with its session, the global hot key
// and its availability, and the popover's way to show the panel.

namespace pelorin {

namespace {

const QKeyCombination askNimbraKey(Qt::AltModifier, Qt::Key_Space);
// How a desktop that keeps shortcuts itself lists the key; the id keeps the user's choice of keys.
const QString askNimbraShortcutID = QStringLiteral("ask-nimbra");
const QString askNimbraShortcutDescription = QStringLiteral("Open or close Ask Nimbra");

} // namespace

void AppModel::setUpAskNimbra()
{
    if (m_askNimbraPanel) {
        return;
    }
    const QPointer<AppModel> weak(this);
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
    actions.openLink = [weak](const QUrl& url) {
        if (weak) {
            weak->urlOpener().open(url);
        }
    };
    m_askNimbraPanel = std::make_shared<AskNimbraPanelController>(
        std::make_unique<AskNimbraSession>(std::move(client), clock(), timers()), std::move(actions), clock(),
        timers());
    // At start a desktop that keeps shortcuts gives back the one it kept, without asking the user.
    registerAskNimbraShortcut(/*reuseKept=*/true);
}

void AppModel::updateAskNimbraShortcut()
{
    // The user turned the key on (or off): a desktop that asks before binding may ask now.
    registerAskNimbraShortcut(/*reuseKept=*/false);
}

void AppModel::registerAskNimbraShortcut(bool reuseKept)
{
    // The old key is released before a new one is asked for, so it never competes with itself.
    m_askNimbraHotKey.reset();
    m_askNimbraShortcutProblem.reset();
    if (m_preferences.askNimbraShortcutEnabled) {
        const QPointer<AppModel> weak(this);
        GlobalHotKey::Registration registration = GlobalHotKey::create(
            askNimbraKey,
            [weak] {
                if (weak && weak->m_askNimbraPanel) {
                    weak->m_askNimbraPanel->toggle();
                }
            },
            GlobalHotKey::Listing{askNimbraShortcutID, askNimbraShortcutDescription, reuseKept});
        m_askNimbraShortcutProblem = registration.unavailable;
        m_askNimbraHotKey = std::move(registration.hotKey);
        if (m_askNimbraHotKey) {
            // The desktop's portal answers later, and the user may change the keys there.
            connect(m_askNimbraHotKey.get(), &GlobalHotKey::changed, this, &AppModel::publishAskNimbraShortcut);
        }
    }
    publishAskNimbraShortcut();
}

void AppModel::publishAskNimbraShortcut()
{
    if (const GlobalHotKey* hotKey = m_askNimbraHotKey.get()) {
        m_askNimbraShortcutProblem = hotKey->unavailable();
        m_askNimbraShortcutKeys = hotKey->keys();
    } else {
        m_askNimbraShortcutKeys.clear();
    }
    // Switched off, or still waiting for the desktop's answer: nothing is missing.
    setAskNimbraShortcutAvailable(!m_askNimbraShortcutProblem.has_value());
}

void AppModel::showAskNimbra()
{
    if (!m_askNimbraPanel) {
        setUpAskNimbra();
    }
    m_askNimbraPanel->show();
}

} // namespace pelorin
