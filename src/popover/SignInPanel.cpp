/*
 * Shows one card whose content is a pure function of the sign-in state. setState() stores the
 * state, asks title(), body() and serverLine() what to show, and sets texts, colours and
 * visibility from their answers. The buttons and the two shortcuts only call the operations and
 * change nothing on the card themselves, so each step appears once the owner passes in a new
 * state.
 */
#include "popover/SignInPanel.h"

#include "platform/PlatformWords.h"
#include "popover/PopoverButton.h"
#include "popover/PopoverCard.h"
#include "popover/PopoverLabel.h"
#include "popover/PopoverPlainButton.h"
#include "popover/PopoverStandardButton.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

namespace pelorin {

SignInPanel::SignInPanel(Operations operations, QWidget* parent)
    : QWidget(parent), m_operations(std::move(operations)),
      m_title(new PopoverLabel(QString(), PopoverStyle::font(15, QFont::DemiBold), PopoverStyle::Colour::primary)),
      m_spinner(new Spinner(PopoverStyle::spinnerLook())),
      m_body(new PopoverLabel(QString(), PopoverStyle::body(), PopoverStyle::Colour::secondary)),
      m_signIn(new PopoverButton(PopoverButton::Kind::primary, QStringLiteral("Sign in with browser"))),
      m_approvalRow(new QWidget),
      m_server(new PopoverLabel(QString(), PopoverStyle::detail(), PopoverStyle::Colour::tertiary)),
      m_return(new QShortcut(QKeySequence(Qt::Key_Return), this)),
      m_enter(new QShortcut(QKeySequence(Qt::Key_Enter), this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 0, 10, 10);
    auto* card = new PopoverCard(20);
    outer->addWidget(card);

    auto* stack = new QVBoxLayout;
    stack->setSpacing(12);
    for (PopoverLabel* label : {m_title, m_body, m_server}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
    }
    stack->addWidget(m_title);
    stack->addWidget(m_spinner, 0, Qt::AlignHCenter);
    stack->addWidget(m_body);
    stack->addWidget(m_signIn, 0, Qt::AlignHCenter);

    auto* approval = new QHBoxLayout(m_approvalRow);
    approval->setContentsMargins(0, 0, 0, 0);
    approval->setSpacing(12);
    approval->addStretch(1);
    auto* reopen = new PopoverStandardButton(QStringLiteral("Open approval page again"));
    reopen->setObjectName(QStringLiteral("reopenApproval"));
    auto* cancel = new PopoverPlainButton(QStringLiteral("Cancel"), PopoverStyle::body(), PopoverStyle::Colour::accent);
    cancel->setObjectName(QStringLiteral("cancelSignIn"));
    approval->addWidget(reopen);
    approval->addWidget(cancel);
    approval->addStretch(1);
    stack->addWidget(m_approvalRow);
    stack->addWidget(m_server);
    // The labels, spinner and buttons were made without a parent; they get one, and with it an
    // owner, when their layout joins the card's.
    card->contentLayout()->addLayout(stack);

    const auto begin = [this] {
        if (m_operations.begin) {
            m_operations.begin();
        }
    };
    connect(m_signIn, &QAbstractButton::clicked, this, begin);
    // Qt tells the main Return key from the Enter key of the number pad, so each needs a shortcut
    // of its own. The window context lets them work wherever the focus is in the window.
    for (QShortcut* key : {m_return, m_enter}) {
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, [this, begin] {
            // A shortcut does not know about the button, so the check is made here: in the
            // starting, waiting and connected stages the button is hidden and the keys do nothing.
            if (m_signIn->isVisibleTo(this) && m_signIn->isEnabled()) {
                begin();
            }
        });
    }
    connect(reopen, &QPushButton::clicked, this, [this] {
        if (m_operations.reopenApproval) {
            m_operations.reopenApproval();
        }
    });
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (m_operations.cancel) {
            m_operations.cancel();
        }
    });
    // Puts the idle texts in place at once. The default state equals the stored one, and
    // m_applied, still false, is what lets this first call through.
    setState(State{});
}

QString SignInPanel::title(bool configured)
{
    return configured ? QStringLiteral("Your session has ended") : QStringLiteral("Connect Pelorin");
}

SignInPanel::Body SignInPanel::body(const State& state)
{
    // Without a default label a compiler can warn when a new stage is not handled. Idle leaves the
    // switch for the return below, the one body whose text depends on `configured`.
    switch (state.stage) {
    case Stage::starting:
        // The values follow the field order of Body, so reordering its fields changes what they
        // mean; those left out stay false.
        return Body{true, QStringLiteral("Opening your browser…")};
    case Stage::waiting:
        return Body{false,
                    QStringLiteral("Approve ") + platformWords::productForPlatform() +
                        QStringLiteral(" in your browser. This window updates when you do."),
                    false,
                    false,
                    false,
                    true};
    case Stage::connected:
        return Body{true, QStringLiteral("Signed in. Loading your projects…")};
    case Stage::failed:
        // The only red body, and the only one whose text comes from the state. Like an expired
        // request it offers the sign-in button, so the user can try again.
        return Body{false, state.failure, true, true, true, false};
    case Stage::expired:
        return Body{false, QStringLiteral("The sign-in request expired. Start a new one."), true, false, true, false};
    case Stage::idle:
        break;
    }
    return Body{false,
                state.configured
                    ? QStringLiteral("Sign in again to bring back live figures, activity and notifications.")
                    : QStringLiteral("Sign in with your browser. No token copying needed."),
                false,
                false,
                true,
                false};
}

QString SignInPanel::serverLine(const QString& baseURL)
{
    // A full URL is cut down to its host, without scheme, port or path. A bare host name parses as
    // a path with an empty host, so it is shown as it was typed.
    const QUrl url(baseURL, QUrl::StrictMode);
    const QString host = url.isValid() && !url.host().isEmpty() ? url.host() : baseURL;
    return QStringLiteral("Server: ") + host + QStringLiteral(" · change it in Settings");
}

void SignInPanel::setState(const State& state)
{
    if (m_applied && m_state == state) {
        return;
    }
    m_applied = true;
    m_state = state;
    const Body shown = body(state);
    m_title->setTextIfChanged(title(state.configured));
    m_spinner->setVisible(shown.spinner);
    m_body->setTextIfChanged(shown.text);
    // Font and colour are set on every change, in both directions, so the small red look of a
    // failure does not stay on for the next stage.
    m_body->setFont(shown.detailFont ? PopoverStyle::detail() : PopoverStyle::body());
    m_body->setColour(shown.red ? PopoverStyle::Colour::red : PopoverStyle::Colour::secondary);
    m_signIn->setVisible(shown.signInButton);
    m_approvalRow->setVisible(shown.approvalButtons);
    m_server->setTextIfChanged(serverLine(state.baseURL));
}

} // namespace pelorin
