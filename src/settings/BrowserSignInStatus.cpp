/*
 * Maps the model's browser sign-in state to a small value and shows the one part of the block that
 * fits it. The constructor builds four parts, for starting, waiting, connected and warning, and
 * refresh() reveals at most one of them. Nothing here listens to the model, so the owner has to
 * call refresh() when the state may have changed. The two buttons only pass requests to the model.
 */
#include "settings/BrowserSignInStatus.h"

#include "platform/PlatformWords.h"
#include "settings/SettingsCaption.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsSymbol.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

namespace {

// Moves the children into a new widget, which then owns them, so callers may create them without a
// parent. The new row is not put into the parent's layout; the caller does that. The closing
// stretch keeps the children together at the leading edge.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> children, int spacing)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : children) {
        child->setParent(widget);
        layout->addWidget(child);
    }
    layout->addStretch(1);
    return widget;
}

} // namespace

// Depends on nothing but its argument. A state that matches no test falls through to a default
// Shown, whose kind is nothing.
BrowserSignInStatus::Shown BrowserSignInStatus::shown(const AppModel::BrowserSignInState& state)
{
    using State = AppModel::BrowserSignInState;
    if (state.is<State::Starting>()) {
        return {Shown::Kind::starting, QStringLiteral("Creating a secure sign-in request\u2026"), {}};
    }
    // Decided by the presence of a challenge, not by the name of a state, because the code to
    // display comes from it.
    if (const DeviceAuthorizationChallenge* challenge = state.challenge()) {
        return {Shown::Kind::waiting,
                QStringLiteral("Approve ") + platformWords::productForPlatform() + QStringLiteral(" in your browser"),
                challenge->displayCode()};
    }
    if (state.is<State::Connected>()) {
        return {Shown::Kind::connected, QStringLiteral("Signed in"), {}};
    }
    if (state.is<State::Expired>()) {
        return {Shown::Kind::warning, QStringLiteral("The sign-in request expired. Start again."), {}};
    }
    if (const auto* failed = std::get_if<State::Failed>(&state.value)) {
        return {Shown::Kind::warning, failed->message, {}};
    }
    return {};
}

BrowserSignInStatus::BrowserSignInStatus(AppModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_startingCaption = new SettingsCaption;
    m_starting = row(this, {new Spinner(SettingsStyle::spinnerLook()), m_startingCaption}, 8);

    m_waiting = new QWidget(this);
    auto* waiting = new QVBoxLayout(m_waiting);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setSpacing(8);
    m_prompt = new QLabel;
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setFont(SettingsStyle::callout(font()));
    waiting->addWidget(row(m_waiting, {new Spinner(SettingsStyle::spinnerLook()), m_prompt}, 8));
    m_code = new QLabel(m_waiting);
    m_code->setTextFormat(Qt::PlainText);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    m_code->setFont(mono);
    // Lets the user select and copy the code instead of retyping it.
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette codePalette = m_code->palette();
    codePalette.setColor(QPalette::WindowText, SettingsStyle::secondary(palette()));
    m_code->setPalette(codePalette);
    waiting->addWidget(m_code);
    m_openAgain = new QPushButton(QStringLiteral("Open Browser Again"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    for (QPushButton* button : {m_openAgain, m_cancel}) {
        button->setFont(SettingsStyle::caption(font()));
    }
    waiting->addWidget(row(m_waiting, {m_openAgain, m_cancel}, 8));

    m_connectedSymbol = new QLabel;
    m_connectedText = new QLabel;
    m_connectedText->setTextFormat(Qt::PlainText);
    m_connectedText->setFont(SettingsStyle::caption(font()));
    m_connected = row(this, {m_connectedSymbol, m_connectedText}, 5);

    m_warning = new SettingsCaption(QString(), true, this);

    // The braces need one element type, hence the cast of the caption to QWidget. All parts start
    // hidden, which matches the initial kind of m_shown, so the block is blank until the first
    // refresh.
    for (QWidget* part : {m_starting, m_waiting, m_connected, static_cast<QWidget*>(m_warning)}) {
        layout->addWidget(part);
        part->hide();
    }

    connect(m_openAgain, &QPushButton::clicked, this, [this] { m_model.reopenBrowserSignInApproval(); });
    // Hides nothing by itself; the waiting part goes once a refresh finds the model in another
    // state.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model.cancelBrowserSignIn(); });
}

// Sets all four visibilities first and then fills only the part on show. Hidden parts keep their
// old text, which does no harm because each is filled again whenever its kind returns.
void BrowserSignInStatus::refresh()
{
    m_shown = shown(m_model.browserSignInState());
    using Kind = Shown::Kind;
    m_starting->setVisible(m_shown.kind == Kind::starting);
    m_waiting->setVisible(m_shown.kind == Kind::waiting);
    m_connected->setVisible(m_shown.kind == Kind::connected);
    m_warning->setVisible(m_shown.kind == Kind::warning);
    switch (m_shown.kind) {
    case Kind::starting:
        m_startingCaption->setCaption(m_shown.text, false);
        break;
    case Kind::waiting:
        m_prompt->setText(m_shown.text);
        m_code->setText(m_shown.code);
        break;
    case Kind::connected: {
        // Looked up on every refresh, so symbol and text share one colour that fits the palette of
        // the moment.
        const QColor green = SettingsStyle::success(palette());
        m_connectedSymbol->setPixmap(
            SettingsSymbols::tinted(SettingsSymbol::checkCircleFill, 12, devicePixelRatioF(), green));
        QPalette pal = m_connectedText->palette();
        pal.setColor(QPalette::WindowText, green);
        m_connectedText->setPalette(pal);
        m_connectedText->setText(m_shown.text);
        break;
    }
    case Kind::warning:
        m_warning->setCaption(m_shown.text, true);
        break;
    // No part to fill: the four visibility calls above have already hidden everything.
    case Kind::nothing:
        break;
    }
}

} // namespace pelorin
