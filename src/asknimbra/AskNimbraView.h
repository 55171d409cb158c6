#pragma once

#include "asknimbra/AskNimbraSession.h"
#include "core/Clock.h"
#include "core/OncePerTurn.h"
#include "core/PropertyWatcher.h"
#include "core/TimerSource.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace pelorin {

class ExchangeView;

// The panel's content: the question row, and once there is a question the conversation list and
// its footer. It follows the session's changes with one rebuild per event-loop turn, and while a
// question is asking and the view is shown it redraws the reading counter once a second.
class AskNimbraView : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        // The project to ask under when the deployment has no portfolio-wide assistant.
        std::function<std::optional<QString>()> sponsor;
        // Opens the portfolio board in the browser.
        std::function<void()> openBoard;
        // Hides the panel.
        std::function<void()> close;
        // Opens an http or https link of an answer; the desktop's opener when empty.
        std::function<void(const QUrl&)> openLink;
    };

    AskNimbraView(AskNimbraSession& session, Actions actions, Clock& clock = Clock::system(),
                  TimerSource& timers = TimerSource::system(), QWidget* parent = nullptr);
    ~AskNimbraView() override;

    // Return in the question field: asks the question and always empties the field.
    void submit();
    void startNewConversation();
    void openBoard();
    void focusQuestion();

    QLineEdit* questionField() const { return m_field; }
    QPushButton* stopButton() const { return m_stop; }
    QPushButton* newConversationButton() const { return m_newConversation; }
    QPushButton* openBoardButton() const { return m_openBoard; }
    QWidget* conversationArea() const { return m_conversation; }
    QList<ExchangeView*> exchangeViews() const;
    bool isTicking() const { return m_ticker != nullptr; }

    // Applies the session's state now instead of at the next event-loop turn.
    void refresh();

Q_SIGNALS:
    // The preferred size changed (a question was added, an answer arrived).
    void contentResized();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRefresh();
    void updateTicker();
    void tick();
    // Scrolls until the newest question's top is at the top, as far as the list scrolls.
    void scrollToLast();

    AskNimbraSession& m_session;
    Actions m_actions;
    Clock& m_clock;
    TimerSource& m_timers;
    OncePerTurn m_refreshLater;
    std::unique_ptr<Timer> m_ticker;
    QString m_lastExchangeID;
    // The newest question is held at the top of the list until the reader scrolls.
    bool m_followLast = false;
    bool m_wasAsking = false;

    QLineEdit* m_field = nullptr;
    QPushButton* m_stop = nullptr;
    QWidget* m_conversation = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QPushButton* m_newConversation = nullptr;
    QPushButton* m_openBoard = nullptr;
    QHash<QString, ExchangeView*> m_views;
    QList<ExchangeView*> m_order;
    // Last: it goes first, so no announcement reaches a view half taken apart.
    PropertyWatcher m_sessionWatcher;
};

} // namespace pelorin
