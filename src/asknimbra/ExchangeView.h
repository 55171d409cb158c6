#pragma once

#include "asknimbra/AskNimbraSession.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace pelorin {

class MarkdownView;
class ReadingIndicator;

// One question of the conversation and, below it, the reading counter, the answer or the failure.
class ExchangeView : public QWidget
{
    Q_OBJECT

public:
    explicit ExchangeView(const AskNimbraSession::Exchange& exchange, QWidget* parent = nullptr);

    const AskNimbraSession::Exchange& exchange() const { return m_exchange; }
    // Updates the view in place; nothing happens when the exchange is unchanged.
    void setExchange(const AskNimbraSession::Exchange& exchange);
    // Redraws the reading counter for the time `nowMilliseconds`.
    void updateCounter(qint64 nowMilliseconds);

    // "Nimbra is reading your projects · 12 s": whole seconds since the question, the fraction dropped.
    static QString counterText(qint64 sinceMilliseconds, qint64 nowMilliseconds);

    QLabel* questionLabel() const { return m_question; }
    QLabel* counterLabel() const { return m_counter; }
    MarkdownView* answerView() const { return m_answer; }
    QLabel* failureLabel() const { return m_failure; }

private:
    void showState();

    AskNimbraSession::Exchange m_exchange;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_question = nullptr;
    QWidget* m_reading = nullptr;
    ReadingIndicator* m_indicator = nullptr;
    QLabel* m_counter = nullptr;
    MarkdownView* m_answer = nullptr;
    QLabel* m_failure = nullptr;
};

} // namespace pelorin
