/*
 * Shows how the account stands and lets the user change the deployment address, sign in through
 * the browser or connect with a token. Data runs one way: inputs() gathers model state and typed
 * text, content() turns them into texts and flags without touching a widget, and refresh() writes
 * the result to the widgets. Typing in either field asks for a new pass. Connecting runs as a
 * detached coroutine, during which m_isConnecting keeps a second one from starting.
 */
#include "settings/AccountSettingsPane.h"

#include "core/BuildConfig.h"
#include "platform/DetachedTask.h"
#include "platform/PlatformWords.h"
#include "settings/BrowserSignInStatus.h"
#include "settings/LogCategories.h"
#include "settings/SettingsCaption.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsProminentButton.h"
#include "settings/SettingsSection.h"
#include "settings/SettingsStyle.h"
#include "shared/ReadableLabelButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace pelorin {

namespace {

constexpr int paneHeight = 380;
constexpr int statusSymbolSide = 16;

// Tells the characters that end a line, U+0085, U+2028 and U+2029 among them, from plain spacing,
// so that trimmedOfSpaces() stops at them.
bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029) ||
           c == QChar(0x85) || c == QLatin1Char('\v') || c == QLatin1Char('\f');
}

// Spaces and tabs: the space separators of Unicode and the horizontal tab.
bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char('\t') || (c.category() == QChar::Separator_Space && !isLineBreak(c));
}

} // namespace

// Moves two indexes inwards and copies what lies between. For a space, a tab, "ab", a space and a
// line feed, start goes to 2 while end stays at 6, because the line feed stops it at once; the
// result keeps "ab", the space and the line feed. The second loop is bounded by start, so text
// made only of spaces gives an empty result.
QString AccountSettingsPane::trimmedOfSpaces(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text.at(start))) {
        ++start;
    }
    while (end > start && isSpaceOrTab(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

// Only the field is trimmed. Spaces around the typed address don't count as a change, but a
// different case or an added slash does, since the texts are compared exactly.
bool AccountSettingsPane::addressChanged(const QString& field, const QString& stored)
{
    return field.trimmed() != stored;
}

// The missing token is tested first, so needsSignIn has a say only when there is a token.
QString AccountSettingsPane::statusTitle(bool hasToken, bool needsSignIn, const QString& storedBaseURL)
{
    if (!hasToken) {
        return QStringLiteral("Not signed in");
    }
    if (needsSignIn) {
        return QStringLiteral("The session ended. Sign in again.");
    }
    const QUrl url(storedBaseURL);
    // Text without a scheme can parse as a path and then has no host: "localhost" is valid but
    // gives an empty host, so the title falls back to the whole stored text.
    const QString host = url.isValid() ? url.host() : QString();
    return QStringLiteral("Signed in to ") + (host.isEmpty() ? storedBaseURL : host);
}

AccountSettingsPane::Content AccountSettingsPane::content(const Inputs& in)
{
    using State = AppModel::BrowserSignInState;
    // Both phases lock the address field and the browser button, so a second sign-in can't be
    // begun from here while one is under way.
    const bool signingIn = in.signIn.is<State::Starting>() || in.signIn.is<State::Waiting>();
    const bool addressEmpty = in.address.trimmed().isEmpty();

    Content c;
    c.statusTitle = statusTitle(in.hasToken, in.needsSignIn, in.storedBaseURL);
    // Tests in the same order as statusTitle(), so that symbol and title agree. refresh() picks
    // the symbol's colour from this value too.
    c.statusSymbol = !in.hasToken     ? SettingsSymbol::personQuestion
                     : in.needsSignIn ? SettingsSymbol::warning
                                      : SettingsSymbol::checkCircle;
    c.statusCaption =
        in.hasToken
            ? QStringLiteral("The session is stored in ") + platformWords::secretStoreName() + QStringLiteral(".")
            : QStringLiteral("Your password never passes through ") + platformWords::desktopApp() + QStringLiteral(".");
    c.showsSignOut = in.hasToken;
    c.addressEnabled = !signingIn;
    c.browserButtonTitle =
        in.hasToken ? QStringLiteral("Sign In with Another Account") : QStringLiteral("Sign In with Browser");
    c.browserButtonEnabled = !signingIn && !addressEmpty;
    // Offered only to move an existing session to another address. Once something is typed as a
    // token this button gives way, because Connect sends the address along with the token.
    c.showsUseThisAddress = addressChanged(in.address, in.storedBaseURL) && in.hasToken && in.token.isEmpty();
    c.useThisAddressEnabled = !in.isConnecting && !addressEmpty;
    c.tokenFieldTitle = in.hasToken ? QStringLiteral("New access token") : QStringLiteral("Access token");
    // The trimming only decides whether the button is enabled; connectAccount() passes on the
    // token as it was typed.
    c.connectEnabled = !in.isConnecting && !trimmedOfSpaces(in.token).isEmpty() && !addressEmpty;
    c.warning = in.errorMessage;
    return c;
}

// Creates every widget that refresh() writes to. The members start as null, so nothing may cause a
// refresh until the last of them, the warning caption, is set.
AccountSettingsPane::AccountSettingsPane(AppModel& model, QWidget* parent) : SettingsPane(model, paneHeight, parent)
{
    buildStatusSection();
    buildDeploymentSection();
    buildTokenSection();
    m_warningSection = form()->addSection();
    m_warning = new SettingsCaption(QString(), true);
    m_warningSection->addRow(m_warning);
    m_warningSection->hide();
}

void AccountSettingsPane::buildStatusSection()
{
    SettingsSection* section = form()->addSection();
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    m_statusSymbol = new QLabel(row);
    m_statusSymbol->setFixedSize(statusSymbolSide, statusSymbolSide);
    m_statusTitle = new QLabel(row);
    // The title can hold the stored address, which must appear literally and not be read as rich
    // text.
    m_statusTitle->setTextFormat(Qt::PlainText);
    titleRow->addWidget(m_statusSymbol);
    titleRow->addWidget(m_statusTitle, 1);
    labels->addLayout(titleRow);
    m_statusCaption = new SettingsCaption(QString(), false, row);
    labels->addWidget(m_statusCaption);
    layout->addLayout(labels, 1);
    m_signOut = new ReadableLabelButton(QStringLiteral("Sign Out"), row);
    SettingsStyle::makeDestructive(m_signOut);
    layout->addWidget(m_signOut, 0, Qt::AlignVCenter);
    section->addRow(row);
    connect(m_signOut, &QPushButton::clicked, this, &AccountSettingsPane::signOut);
}

void AccountSettingsPane::buildDeploymentSection()
{
    SettingsSection* section = form()->addSection(QStringLiteral("Deployment"));
    m_address = new QLineEdit;
    m_address->setPlaceholderText(QString::fromUtf8(build::defaultBaseURL));
    m_address->setClearButtonEnabled(false);
    section->addLabelledRow(QStringLiteral("Address"), m_address, true);

    auto* buttons = new QWidget;
    auto* layout = new QHBoxLayout(buttons);
    // Kept in its own type for a moment because look() supplies the icon's colour; the member only
    // needs a QPushButton. The text stays empty until refresh() sets it, as it depends on whether
    // there is a token.
    auto* browser = new SettingsProminentButton(QString(), buttons);
    browser->setIcon(SettingsSymbols::icon(SettingsSymbol::personKey, 14, browser->look().text, devicePixelRatioF()));
    m_browserButton = browser;
    m_useThisAddress = new QPushButton(QStringLiteral("Use This Address"), buttons);
    layout->addWidget(m_browserButton);
    layout->addStretch(1);
    layout->addWidget(m_useThisAddress);
    section->addRow(buttons);

    m_signInStatus = new BrowserSignInStatus(model());
    section->addRow(m_signInStatus);

    // textChanged also fires when code sets the text, not just on typing, which is why showEvent()
    // blocks it while it fills in the address.
    connect(m_address, &QLineEdit::textChanged, this, [this] { refreshNow(); });
    connect(m_browserButton, &QPushButton::clicked, this, [this] { model().beginBrowserSignIn(m_address->text()); });
    connect(m_useThisAddress, &QPushButton::clicked, this, &AccountSettingsPane::connectAccount);
}

void AccountSettingsPane::buildTokenSection()
{
    SettingsSection* section = form()->addSection();
    m_disclosure = new QToolButton;
    m_disclosure->setText(QStringLiteral("Use an access token instead"));
    m_disclosure->setCheckable(true);
    m_disclosure->setAutoRaise(true);
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setArrowType(Qt::RightArrow);
    section->addRow(m_disclosure);

    m_tokenGroup = new QWidget;
    auto* group = new QVBoxLayout(m_tokenGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(10);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(12);
    m_tokenTitle = new QLabel(m_tokenGroup);
    m_tokenTitle->setTextFormat(Qt::PlainText);
    m_token = new QLineEdit(m_tokenGroup);
    m_token->setEchoMode(QLineEdit::Password);
    m_tokenTitle->setBuddy(m_token);
    fieldRow->addWidget(m_tokenTitle);
    fieldRow->addWidget(m_token, 1);
    group->addLayout(fieldRow);
    auto* connectRow = new QHBoxLayout;
    connectRow->addWidget(
        new SettingsCaption(QStringLiteral("For automation accounts that already have a personal access token."), false,
                            m_tokenGroup),
        1);
    m_connect = new QPushButton(QStringLiteral("Connect"), m_tokenGroup);
    connectRow->addWidget(m_connect, 0, Qt::AlignVCenter);
    group->addLayout(connectRow);
    section->addRow(m_tokenGroup);
    // Starts folded, in step with the unchecked disclosure and its right arrow. From here on
    // setShowsToken() keeps the three together.
    m_tokenGroup->hide();

    connect(m_disclosure, &QToolButton::toggled, this, &AccountSettingsPane::setShowsToken);
    connect(m_token, &QLineEdit::textChanged, this, [this] { refreshNow(); });
    connect(m_connect, &QPushButton::clicked, this, &AccountSettingsPane::connectAccount);
}

AccountSettingsPane::Inputs AccountSettingsPane::inputs() const
{
    const AppModel& m = model();
    // The values are matched to the fields of Inputs by position. Several neighbours share a type,
    // such as the two leading flags or the address and the token, so a swap would still compile.
    return Inputs{m.hasToken(),     m.needsSignIn(),   m.preferences().baseURL, m.browserSignInState(),
                  m.errorMessage(), m_address->text(), m_token->text(),         m_isConnecting};
}

bool AccountSettingsPane::showsToken() const
{
    return m_disclosure->isChecked();
}

// Serves both the user's click and calls from code. After a click the button already has the new
// state and only the arrow and the group follow. A call from code sets the check mark first, with
// signals blocked so that toggled doesn't lead back into this method.
void AccountSettingsPane::setShowsToken(bool shown)
{
    if (m_disclosure->isChecked() != shown) {
        const QSignalBlocker blocker(m_disclosure);
        m_disclosure->setChecked(shown);
    }
    m_disclosure->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    m_tokenGroup->setVisible(shown);
}

void AccountSettingsPane::refresh()
{
    // Stored before the widgets are written, so current() describes what this pass shows.
    m_content = content(inputs());
    const Content& c = m_content;
    const QColor symbolColour = c.statusSymbol == SettingsSymbol::warning       ? SettingsStyle::warning(palette())
                                : c.statusSymbol == SettingsSymbol::checkCircle ? SettingsStyle::success(palette())
                                                                                : SettingsStyle::secondary(palette());
    m_statusSymbol->setPixmap(
        SettingsSymbols::tinted(c.statusSymbol, statusSymbolSide, devicePixelRatioF(), symbolColour));
    m_statusTitle->setText(c.statusTitle);
    m_statusCaption->setCaption(c.statusCaption, false);
    m_signOut->setVisible(c.showsSignOut);
    m_address->setEnabled(c.addressEnabled);
    m_browserButton->setText(c.browserButtonTitle);
    m_browserButton->setEnabled(c.browserButtonEnabled);
    m_useThisAddress->setVisible(c.showsUseThisAddress);
    m_useThisAddress->setEnabled(c.useThisAddressEnabled);
    m_tokenTitle->setText(c.tokenFieldTitle);
    m_connect->setEnabled(c.connectEnabled);
    m_warningSection->setVisible(c.warning.has_value());
    m_warning->setCaption(c.warning.value_or(QString()), true);
    // Must come before the next line: current() returns what the block worked out in its last
    // refresh, and an earlier reading would hide or show it for the previous state.
    m_signInStatus->refresh();
    m_signInStatus->setVisible(m_signInStatus->current().kind != BrowserSignInStatus::Shown::Kind::nothing);
}

// Lists, in order, where focus may go when a change of state hides or disables the widget that had
// it. The token field is among them because a successful connection folds its group away, while
// the disclosure button stays. An empty list names no successor.
QList<QWidget*> AccountSettingsPane::focusAfter(QWidget* left) const
{
    QPushButton* openAgain = m_signInStatus->openBrowserAgainButton();
    // Signed out, or a sign-in over: signing in is what comes next.
    if (left == m_signOut || left == m_signInStatus->cancelButton() || left == openAgain) {
        return {m_browserButton, m_address};
    }
    // A sign-in under way: its page, once it is open; the sign-in's button again if it failed.
    if (left == m_browserButton || left == m_address) {
        return {openAgain, left};
    }
    // A connection under way: what was typed, should it fail; once it holds, the token's field goes.
    if (left == m_useThisAddress) {
        return {m_address};
    }
    if (left == m_connect) {
        return {m_token, m_disclosure};
    }
    if (left == m_token) {
        return {m_disclosure};
    }
    return {};
}

void AccountSettingsPane::showEvent(QShowEvent* event)
{
    // Coming on screen (not a restore from the minimised state): start from the stored address.
    if (!event->spontaneous()) {
        const QSignalBlocker blocker(m_address);
        // Drops an address that was typed but not saved. The token field is left alone, so a typed
        // token is still there when the pane comes back.
        m_address->setText(model().preferences().baseURL);
    }
    QWidget::showEvent(event);
    // Makes up for the blocked textChanged, and picks up model changes from before the pane was
    // shown.
    refreshNow();
}

// Shared by both buttons. The flag goes up before the refresh, so that pass already disables them,
// and the early return covers any other caller. saveSettings() takes four values at once, so the
// refresh interval and the notification choice are passed back as they are stored.
void AccountSettingsPane::connectAccount()
{
    if (m_isConnecting) {
        return;
    }
    m_isConnecting = true;
    refreshNow();
    const AppPreferences& stored = model().preferences();
    runDetached(
        runConnect(this, m_address->text(), m_token->text(), stored.refreshInterval, stored.notificationsEnabled),
        lcSettings(), QStringLiteral("connecting the account"));
}

// Static, with parameters by value, so the coroutine's frame owns its strings and doesn't depend
// on the pane staying alive. The QPointer turns null if the pane is destroyed during the wait, and
// it is checked before any member is used again.
QCoro::Task<void> AccountSettingsPane::runConnect(QPointer<AccountSettingsPane> self, QString baseURL, QString token,
                                                  double refreshInterval, bool notificationsEnabled)
{
    // The pane is still alive here: connectAccount() passes this, and a QCoro task starts running
    // at the call, up to its first suspension.
    QCoro::Task<bool> saving =
        self->model().saveSettings(std::move(baseURL), std::move(token), refreshInterval, notificationsEnabled);
    const bool connected = co_await saving;
    if (!self) {
        co_return;
    }
    // Only success empties the token and folds its group. After a failure the text stays, ready
    // for another try.
    if (connected) {
        self->m_token->clear();
        self->setShowsToken(false);
    }
    // Lowered before the refresh; in the other order both connect buttons would stay disabled
    // until something else caused a pass.
    self->m_isConnecting = false;
    self->refreshNow();
}

// The model's task runs detached, so the field is emptied at once, without waiting for the
// sign-out to finish.
void AccountSettingsPane::signOut()
{
    runDetached(model().clearToken(), lcSettings(), QStringLiteral("signing out"));
    m_token->clear();
}

} // namespace pelorin
