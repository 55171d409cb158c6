/*
 * Builds the question field, the scrolling conversation and the footer, and keeps them in step
 * with the session. A session change leads through scheduleRefresh to refresh, which reads the
 * session's whole list, matches it to the existing exchange views and then settles focus, sizes
 * and scroll position. While the panel is visible and a question is asking, a one-shot timer is
 * set again after each tick to advance the counter. m_followLast ties the scrolling together: a
 * new question sets it, the reader's own scrolling clears it, and while it is set a growing list
 * is scrolled back to the newest question.
 */
#include "asknimbra/AskNimbraView.h"

#include "asknimbra/AskNimbraStyle.h"
#include "asknimbra/ExchangeView.h"
#include "asknimbra/MarkdownView.h"
#include "shared/ReadableLabelButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pelorin {

namespace {

// A list that is as tall as its content, up to the panel's limit, and scrolls beyond it.
class ConversationScrollArea final : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        const int width = AskNimbraStyle::panelWidth;
        int height = 0;
        if (QWidget* content = widget()) {
            // Wrapped text has a height only for a given width. Before the first layout the
            // viewport may have none, and the panel's width stands in.
            height = content->hasHeightForWidth()
                         ? content->heightForWidth(viewport()->width() > 0 ? viewport()->width() : width)
                         : content->sizeHint().height();
        }
        // Content 300 high gives a list of 300; content 900 high gives 460 and scrolls.
        return {width, std::min(height, AskNimbraStyle::maximumListHeight)};
    }
    // With the minimum equal to the hint, a layout cannot squeeze the list below its content's
    // height; the panel has to grow instead.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// The exchanges' column. Its layout places the exchanges before the widget's own resize event, and
// the scroll range has followed its size by then: the moment to keep the newest question in place.
class ConversationList final : public QWidget
{
public:
    ConversationList(QWidget* parent, std::function<void()> placed) : QWidget(parent), m_placed(std::move(placed)) {}

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Called without a check, so the list must be given a callback: an empty one would throw.
        m_placed();
    }

private:
    std::function<void()> m_placed;
};

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // The line is nothing but its background, which Qt leaves unpainted on a child widget without
    // this.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AskNimbraStyle::separator(parent->palette()));
    line->setPalette(palette);
    return line;
}

QPushButton* linkButton(const QString& text, QWidget* parent)
{
    auto* button = new ReadableLabelButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(AskNimbraStyle::caption());
    // Reachable with Tab, but a click does not take the focus from the question field.
    button->setFocusPolicy(Qt::TabFocus);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, AskNimbraStyle::accent(parent->palette()));
    button->setPalette(palette);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace

// Creates the fixed widgets once and ends with a refresh, so a session that already has exchanges
// is shown at once. The session, clock and timers are kept by reference and must outlive the view.
AskNimbraView::AskNimbraView(AskNimbraSession& session, Actions actions, Clock& clock, TimerSource& timers,
                             QWidget* parent)
    : QWidget(parent), m_session(session), m_actions(std::move(actions)), m_clock(clock), m_timers(timers),
      m_refreshLater(this, [this] { refresh(); }), m_sessionWatcher(&session, [this] { scheduleRefresh(); })
{
    setFixedWidth(AskNimbraStyle::panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* questionRow = new QWidget(this);
    auto* row = new QHBoxLayout(questionRow);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(10);
    auto* spark = new QLabel(QStringLiteral("\u2726"), questionRow);
    spark->setFont(AskNimbraStyle::title3());
    QPalette accent = spark->palette();
    accent.setColor(QPalette::WindowText, AskNimbraStyle::accent(palette()));
    spark->setPalette(accent);
    m_field = new QLineEdit(questionRow);
    m_field->setFrame(false);
    m_field->setFont(AskNimbraStyle::title3());
    m_field->setPlaceholderText(QStringLiteral("Ask Nimbra about your portfolio"));
    QPalette transparent = m_field->palette();
    // Lets the background filled in paintEvent show through the field.
    transparent.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(transparent);
    m_stop = new QPushButton(QStringLiteral("Stop"), questionRow);
    m_stop->setFont(AskNimbraStyle::caption());
    m_stop->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(spark, 0, Qt::AlignVCenter);
    row->addWidget(m_field, 1, Qt::AlignVCenter);
    row->addWidget(m_stop, 0, Qt::AlignVCenter);
    column->addWidget(questionRow);

    m_conversation = new QWidget(this);
    auto* conversation = new QVBoxLayout(m_conversation);
    conversation->setContentsMargins(0, 0, 0, 0);
    conversation->setSpacing(0);
    conversation->addWidget(divider(this));
    m_scroll = new ConversationScrollArea(m_conversation);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new ConversationList(m_scroll, [this] {
        if (m_followLast) {
            scrollToLast();
        }
    });
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(16, 16, 16, 16);
    m_listLayout->setSpacing(16);
    // The stretch stays last, because refresh inserts the exchanges in front of it; spare height
    // then collects below them.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    conversation->addWidget(m_scroll);
    conversation->addWidget(divider(this));

    auto* footer = new QWidget(m_conversation);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 9, 16, 9);
    footerRow->setSpacing(14);
    auto* privacy =
        new QLabel(QStringLiteral("Nimbra reads every project you own \u00b7 answers stay private to you"), footer);
    privacy->setFont(AskNimbraStyle::caption());
    QPalette secondary = privacy->palette();
    secondary.setColor(QPalette::WindowText, AskNimbraStyle::secondary(palette()));
    privacy->setPalette(secondary);
    m_newConversation = linkButton(QStringLiteral("New conversation"), footer);
    m_openBoard = linkButton(QStringLiteral("Open board"), footer);
    footerRow->addWidget(privacy);
    footerRow->addStretch(1);
    footerRow->addWidget(m_newConversation);
    footerRow->addWidget(m_openBoard);
    conversation->addWidget(footer);
    column->addWidget(m_conversation);

    // The list grows after a question is added (its exchange is laid out, the answer arrives, the
    // panel grows), so the newest question is kept at the top until the reader scrolls.
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // A scroll bar clamps its value to the range it has, so a scroll made before the list had
    // grown may have stopped short and is repeated here.
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (m_followLast) {
            scrollToLast();
        }
    });
    // Qt emits this for the reader's wheel, drag or key actions but not for setValue, so
    // scrollToLast does not switch the following off itself.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { m_followLast = false; });

    connect(m_field, &QLineEdit::returnPressed, this, &AskNimbraView::submit);
    connect(m_stop, &QPushButton::clicked, this, [this] { m_session.stop(); });
    connect(m_newConversation, &QPushButton::clicked, this, &AskNimbraView::startNewConversation);
    connect(m_openBoard, &QPushButton::clicked, this, &AskNimbraView::openBoard);

    refresh();
}

AskNimbraView::~AskNimbraView() = default;

QList<ExchangeView*> AskNimbraView::exchangeViews() const
{
    return m_order;
}

void AskNimbraView::submit()
{
    // Looked up at each question, so it reflects the projects of that moment. Without the action
    // the session gets no fallback project.
    const std::optional<QString> sponsor = m_actions.sponsor ? m_actions.sponsor() : std::nullopt;
    m_session.ask(m_field->text(), sponsor);
    m_field->clear();
}

void AskNimbraView::startNewConversation()
{
    m_session.startNewConversation();
    focusQuestion();
}

void AskNimbraView::openBoard()
{
    if (m_actions.openBoard) {
        m_actions.openBoard();
    }
    if (m_actions.close) {
        m_actions.close();
    }
}

void AskNimbraView::focusQuestion()
{
    m_field->setFocus(Qt::OtherFocusReason);
}

void AskNimbraView::scheduleRefresh()
{
    m_refreshLater.request();
}

void AskNimbraView::refresh()
{
    const QList<AskNimbraSession::Exchange>& exchanges = m_session.exchanges();
    const bool asking = m_session.isAsking();
    // Disabling the focused field would hand the focus down the chain (to the list, or to nothing
    // while Stop is still hidden): Stop shows first and takes the keys while the question asks.
    const bool fieldHadFocus = m_field->hasFocus();
    m_stop->setVisible(asking);
    if (asking && fieldHadFocus) {
        m_stop->setFocus(Qt::OtherFocusReason);
    }
    m_field->setEnabled(!asking);
    // With no exchanges the panel shrinks to the question row.
    m_conversation->setVisible(!exchanges.isEmpty());

    // Views are kept by exchange id and updated in place, so a text selection survives an answer
    // arriving elsewhere in the list.
    QHash<QString, ExchangeView*> kept;
    QList<ExchangeView*> order;
    for (const AskNimbraSession::Exchange& exchange : exchanges) {
        // take also removes the view from the old map, so what is left there after the loop are
        // the views whose exchanges are gone.
        ExchangeView* view = m_views.take(exchange.id);
        if (view) {
            view->setExchange(exchange);
        } else {
            view = new ExchangeView(exchange, m_list);
            if (m_actions.openLink) {
                view->answerView()->setLinkOpener(m_actions.openLink);
            }
        }
        kept.insert(exchange.id, view);
        order.append(view);
    }
    for (ExchangeView* gone : std::as_const(m_views)) {
        // Deletion waits for the event loop, so the view is also hidden and taken out of the
        // layout now, before the sizes below are computed.
        gone->deleteLater();
        m_listLayout->removeWidget(gone);
        gone->hide();
    }
    m_views = std::move(kept);
    for (int i = 0; i < order.size(); ++i) {
        // Only a view out of place is moved. When a third question arrives, the first two already
        // sit at 0 and 1, and the new view, with index -1, is inserted at 2.
        if (m_listLayout->indexOf(order.at(i)) != i) {
            m_listLayout->removeWidget(order.at(i));
            m_listLayout->insertWidget(i, order.at(i));
        }
    }
    m_order = order;
    for (ExchangeView* view : std::as_const(m_order)) {
        view->updateCounter(m_clock.nowMilliseconds());
    }
    // The question ended (answered, failed or stopped): the next one is typed right away.
    if (m_wasAsking && !asking && isActiveWindow()) {
        focusQuestion();
    }
    m_wasAsking = asking;

    const QString lastID = exchanges.isEmpty() ? QString() : exchanges.last().id;
    // A different last id means a new question or an emptied conversation. When only the state of
    // the same question changes, the reader's scroll position is respected.
    if (lastID != m_lastExchangeID) {
        m_lastExchangeID = lastID;
        m_followLast = !lastID.isEmpty();
    }
    // The sizes are settled from the inside out: the scroll area's hint is computed from the list,
    // and this view's from the scroll area.
    m_list->adjustSize();
    m_scroll->updateGeometry();
    updateGeometry();
    if (m_followLast) {
        scrollToLast();
    }
    updateTicker();
    // Sent last, when the sizes are up to date, and after every refresh, even one that left the
    // height as it was.
    Q_EMIT contentResized();
}

void AskNimbraView::scrollToLast()
{
    if (m_order.isEmpty()) {
        return;
    }
    // The layout's top margin stays visible above the question: a view at y = 340 with a margin of
    // 16 scrolls to 324.
    m_scroll->verticalScrollBar()->setValue(m_order.last()->y() - m_listLayout->contentsMargins().top());
}

void AskNimbraView::updateTicker()
{
    const bool wanted = isVisible() && m_session.isAsking();
    if (!wanted) {
        m_ticker.reset();
        return;
    }
    if (m_ticker) {
        // A pending tick is kept, so frequent refreshes do not keep pushing it back.
        return;
    }
    const auto& last = m_session.exchanges().last();
    // std::get throws for any other state; isAsking above has made sure that there is a last
    // exchange and that it is asking.
    const qint64 since = std::get<AskNimbraSession::Exchange::Asking>(last.state).since;
    // The clock may be set back while a question asks; a negative age is taken as zero.
    const qint64 elapsed = std::max<qint64>(0, m_clock.nowMilliseconds() - since);
    // Fire at the next whole second of the question's age, so the counter never lags a second.
    const qint64 delay = 1000 - elapsed % 1000;
    // At an age of 2300 ms the delay is 700 ms. At exactly 3000 it is a full 1000, so the delay is
    // never zero.
    m_ticker = m_timers.start(std::chrono::milliseconds(delay), [this] { tick(); });
}

void AskNimbraView::tick()
{
    // Cleared first, since updateTicker returns early while a timer is held and the counter would
    // stop after one tick.
    m_ticker.reset();
    for (ExchangeView* view : std::as_const(m_order)) {
        view->updateCounter(m_clock.nowMilliseconds());
    }
    updateTicker();
}

void AskNimbraView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // No timer runs while the panel is hidden, so the counters are brought up to date here and the
    // ticking resumes if a question is still asking.
    refresh();
    focusQuestion();
}

void AskNimbraView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The question itself goes on; only the counter pauses until the next show.
    m_ticker.reset();
}

void AskNimbraView::paintEvent(QPaintEvent*)
{
    // The panel's window draws the edge (and, where the display composites, the rounded corners).
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

} // namespace pelorin
