/*
 * Turns a link state, a staleness time and a clock into a coloured dot and a short phrase.
 * setState() stores the state and runs it through two static functions, one for the words and one
 * for the dot. Both consult lostSince(), so they agree on when the connection counts as lost. The
 * dot is a small child widget that keeps the last value given to it and paints from that.
 */
#include "popover/LinkStatus.h"

#include "popover/PopoverLabel.h"
#include "shared/ClockWords.h"

#include <QHBoxLayout>
#include <QPainter>

namespace pelorin {

class LinkStatus::DotView : public QWidget
{
public:
    explicit DotView(QWidget* parent) : QWidget(parent) { setFixedSize(side, side); }
    void setDot(const Dot& dot)
    {
        m_dot = dot;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = PopoverStyle::colour(m_dot.colour, palette(), m_dot.opacity);
        const QPointF centre(side / 2.0, side / 2.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(centre, 3.5, 3.5);
        if (m_dot.ring) {
            // A ring reaching 2 beyond the dot: a 3-wide stroke centred on radius 4 ends at 5.5.
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(PopoverStyle::withOpacity(colour, 0.35), 3));
            painter.drawEllipse(centre, 4.0, 4.0);
        }
    }

private:
    // The ring's outer radius of 5.5 fits in the 6.5 from centre to edge, with one pixel to spare.
    static constexpr int side = 13;
    Dot m_dot{PopoverStyle::Colour::primary, 0.25, false};
};

LinkStatus::LinkStatus(QWidget* parent)
    : QWidget(parent), m_dot(new DotView(this)),
      m_text(new PopoverLabel(QString(), PopoverStyle::font(11, QFont::Medium), PopoverStyle::Colour::secondary, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2); // with the dot's 3-pixel margin for its ring, 5 from the dot to the text
    row->addWidget(m_dot);
    row->addWidget(m_text);
    row->addStretch(1);
    setState(State{std::nullopt, std::nullopt, QDateTime()});
}

// The clock is part of the state, so a new clock time alone makes this answer true, even when the
// words come out the same.
bool LinkStatus::setState(const State& state)
{
    // The constructor passes a state equal to the initial m_state; the still empty label is what
    // lets that first call through to write its text.
    if (m_state == state && !m_text->text().isEmpty()) {
        return false;
    }
    m_state = state;
    m_text->setTextIfChanged(text(state, PopoverStyle::timeZone(), QLocale()));
    m_dot->setDot(dot(state));
    return true;
}

QString LinkStatus::text() const
{
    return m_text->text();
}

// With no link yet, or one in another state, staleSince passes through as it is, so the answer is
// empty when nothing is stale.
std::optional<QDateTime> LinkStatus::lostSince(const std::optional<LiveStore::Link>& link,
                                               const std::optional<QDateTime>& staleSince)
{
    if (link && (link->is<LiveStore::Link::Live>() || link->is<LiveStore::Link::SignedOut>())) {
        return std::nullopt;
    }
    return staleSince;
}

// A known loss outranks the link's kind: a retrying link with a staleSince reads "No connection
// since …", and "Reconnecting…" only without one. No link, or a kind not tested here, falls
// through to "Connecting…".
QString LinkStatus::text(const State& state, const QTimeZone& zone, const QLocale& locale)
{
    if (const auto lost = lostSince(state.link, state.staleSince)) {
        return QStringLiteral("No connection since ") + ClockWords::time(*lost, state.clock, zone, locale);
    }
    if (state.link) {
        if (state.link->is<LiveStore::Link::Retrying>()) {
            return QStringLiteral("Reconnecting…");
        }
        if (state.link->is<LiveStore::Link::Live>()) {
            return QStringLiteral("Live");
        }
        if (state.link->is<LiveStore::Link::SignedOut>()) {
            return QStringLiteral("Signed out");
        }
    }
    return QStringLiteral("Connecting…");
}

// Orange covers a loss with a known start and a retry without one. A live link stays green even if
// staleSince is set, since lostSince() then answers nothing, and a signed-out link gets the same
// faint dot as one still connecting.
LinkStatus::Dot LinkStatus::dot(const State& state)
{
    const bool live = state.link && state.link->is<LiveStore::Link::Live>();
    if (lostSince(state.link, state.staleSince) || (state.link && state.link->is<LiveStore::Link::Retrying>())) {
        return Dot{PopoverStyle::Colour::orange, 1, false};
    }
    if (live) {
        return Dot{PopoverStyle::Colour::green, 1, true};
    }
    return Dot{PopoverStyle::Colour::primary, 0.25, false};
}

} // namespace pelorin
