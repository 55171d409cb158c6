/*
 * Shows one question together with the state of its answer. The constructor builds every child
 * widget once, and showState() then reads the exchange's state to decide which of the reading row,
 * the answer and the failure is visible. A changed exchange comes in through setExchange(), which
 * keeps the widgets and replaces their content. Time is passed in: updateCounter() moves the
 * seconds and the spinner together, and does so only while the question is asking.
 */
#include "asknimbra/ExchangeView.h"

#include "asknimbra/AskNimbraStyle.h"
#include "asknimbra/MarkdownView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace pelorin {

// A small spinner of eight dots; one step per redraw of the counter, so it moves without a timer of
// its own.
class ReadingIndicator : public QWidget
{
public:
    explicit ReadingIndicator(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }

    void setStep(int step)
    {
        if (step != m_step) {
            m_step = step;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        const QColor base = palette().color(QPalette::WindowText);
        for (int i = 0; i < 8; ++i) {
            // The dots sit 45 degrees apart. Dot 0 is at -90 degrees, the top, because y grows
            // downwards; dot 2 is at 0 degrees, the right, so rising steps run clockwise.
            const double angle = (i * 45.0 - 90.0) * M_PI / 180.0;
            QColor color = base;
            // How many steps ago dot i led; adding 8 keeps the remainder from going negative for
            // steps 0 to 7. At step 2, dot 2 has age 0 and alpha 0.85, dot 1 has age 1 and 0.76,
            // and dot 3 has age 7 and 0.22.
            const int age = (m_step - i + 8) % 8;
            color.setAlphaF(float(0.85 - age * 0.09));
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(centre + QPointF(std::cos(angle) * 5.0, std::sin(angle) * 5.0), 1.4, 1.4);
        }
    }

private:
    int m_step = 0;
};

ExchangeView::ExchangeView(const AskNimbraSession::Exchange& exchange, QWidget* parent)
    : QWidget(parent), m_exchange(exchange)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);

    m_question = new QLabel(this);
    // Without this the label would guess the format, and a question holding tags could be rendered
    // as rich text.
    m_question->setTextFormat(Qt::PlainText);
    m_question->setWordWrap(true);
    m_question->setFont(AskNimbraStyle::callout(QFont::DemiBold));
    m_question->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_layout->addWidget(m_question);

    m_reading = new QWidget(this);
    auto* readingRow = new QHBoxLayout(m_reading);
    readingRow->setContentsMargins(0, 0, 0, 0);
    readingRow->setSpacing(8);
    m_indicator = new ReadingIndicator(m_reading);
    m_counter = new QLabel(m_reading);
    m_counter->setTextFormat(Qt::PlainText);
    QFont counterFont = AskNimbraStyle::callout();
    counterFont.setStyleHint(QFont::SansSerif);
    m_counter->setFont(counterFont);
    QPalette secondary = m_counter->palette();
    secondary.setColor(QPalette::WindowText, AskNimbraStyle::secondary(palette()));
    m_counter->setPalette(secondary);
    readingRow->addWidget(m_indicator, 0, Qt::AlignVCenter);
    readingRow->addWidget(m_counter, 0, Qt::AlignVCenter);
    readingRow->addStretch(1);
    m_layout->addWidget(m_reading);

    m_answer = new MarkdownView(QString(), this);
    m_layout->addWidget(m_answer);

    m_failure = new QLabel(this);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    m_failure->setFont(AskNimbraStyle::callout());
    m_failure->setPalette(secondary);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_layout->addWidget(m_failure);

    // Needs every child above to exist, since it sets the visibility of all three parts.
    showState();
}

void ExchangeView::setExchange(const AskNimbraSession::Exchange& exchange)
{
    if (exchange == m_exchange) {
        return;
    }
    m_exchange = exchange;
    showState();
}

QString ExchangeView::counterText(qint64 sinceMilliseconds, qint64 nowMilliseconds)
{
    // A clock that was set back counts as 0 s. From 1000 to 13999 is 12999 ms, which gives 12.
    const qint64 seconds = std::max<qint64>(0, nowMilliseconds - sinceMilliseconds) / 1000;
    return QStringLiteral("Nimbra is reading your projects \u00b7 %1 s").arg(seconds);
}

void ExchangeView::updateCounter(qint64 nowMilliseconds)
{
    if (const auto* asking = std::get_if<AskNimbraSession::Exchange::Asking>(&m_exchange.state)) {
        m_counter->setText(counterText(asking->since, nowMilliseconds));
        // Uses the same whole seconds as the text, so both change together: 12 s is step 4. The
        // remainder is taken before narrowing to int, so a long wait cannot overflow it.
        m_indicator->setStep(int(std::max<qint64>(0, nowMilliseconds - asking->since) / 1000 % 8));
    }
}

// Shows at most one of the three parts; the layout leaves no gap for hidden ones. The counter's
// text is not set here: it stays empty until the first updateCounter().
void ExchangeView::showState()
{
    m_question->setText(m_exchange.question);
    const auto& state = m_exchange.state;
    m_reading->setVisible(std::holds_alternative<AskNimbraSession::Exchange::Asking>(state));
    if (const auto* answered = std::get_if<AskNimbraSession::Exchange::Answered>(&state)) {
        m_answer->setText(answered->text);
        m_answer->setVisible(true);
    } else {
        m_answer->setVisible(false);
    }
    if (const auto* failed = std::get_if<AskNimbraSession::Exchange::Failed>(&state)) {
        m_failure->setText(failed->message);
        m_failure->setVisible(true);
    } else {
        m_failure->setVisible(false);
    }
}

} // namespace pelorin
