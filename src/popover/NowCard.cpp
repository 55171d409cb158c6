/*
 * Creates every widget once and afterwards only changes what the widgets show. setNow compares the
 * new value with the last one it stored, passes the differences to the labels, the link status,
 * the bars and today's line, and stores the value at the end. The static helpers turn raw values
 * into the texts shown. The bars are given a fixed colour rather than a palette role, so a palette
 * change has to hand them the tint again.
 */
#include "popover/NowCard.h"

#include "popover/LinkStatus.h"
#include "popover/MinuteBarsView.h"
#include "popover/PopoverLabel.h"
#include "popover/RowDivider.h"
#include "popover/TodayLine.h"
#include "shared/IcuAdapter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace pelorin {

// The child widgets start without a parent; the layouts they are added to below put them in the
// card's widget tree, which then owns them.
NowCard::NowCard(QWidget* parent)
    : PopoverCard(12, std::nullopt, parent),
      m_online(new PopoverLabel(QString(), PopoverStyle::hero(), PopoverStyle::Colour::primary)),
      m_onlineWords(new PopoverLabel(QString(), PopoverStyle::detail(), PopoverStyle::Colour::secondary)),
      m_link(new LinkStatus), m_bars(new MinuteBarsView),
      m_axisStart(new PopoverLabel(QString(), PopoverStyle::font(10), PopoverStyle::Colour::tertiary)),
      m_axisEnd(new PopoverLabel(QString(), PopoverStyle::font(10), PopoverStyle::Colour::tertiary)),
      m_axisCaption(new PopoverLabel(QStringLiteral("page views per minute"), PopoverStyle::font(10),
                                     PopoverStyle::Colour::tertiary)),
      m_todayBlock(new QWidget), m_today(new TodayLine)
{
    auto* top = new QWidget;
    auto* columns = new QHBoxLayout(top);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(16);

    // The left column keeps its whole width (its texts neither wrap nor shrink); the right one gives way.
    auto* left = new QVBoxLayout;
    left->setSpacing(1);
    left->addWidget(m_online);
    left->addWidget(m_onlineWords);
    // The column's own spacing of 1 is added to this, which makes the gap above the link status 8.
    left->addSpacing(8 - 1);
    left->addWidget(m_link);
    left->addStretch(1);
    columns->addLayout(left, 0);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 4, 0, 0);
    right->setSpacing(4);
    m_bars->setFixedHeight(48);
    m_bars->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    right->addWidget(m_bars);
    // The two times always show; the caption between them only where it fits whole, kept 6 from each.
    auto* axis = new QHBoxLayout;
    axis->setSpacing(0);
    axis->addWidget(m_axisStart);
    axis->addStretch(1);
    m_axisCaption->setDroppable(true);
    m_axisCaption->setContentsMargins(6, 0, 6, 0);
    m_axisCaption->setAlignment(Qt::AlignCenter);
    axis->addWidget(m_axisCaption);
    axis->addStretch(1);
    axis->addWidget(m_axisEnd);
    right->addLayout(axis);
    right->addStretch(1);
    columns->addLayout(right, 1);
    addWidget(top);

    auto* todayColumn = new QVBoxLayout(m_todayBlock);
    // The gap of 10 above the divider belongs to the block itself, so hiding the block removes the
    // gap, the divider and the line together.
    todayColumn->setContentsMargins(0, 10, 0, 0);
    todayColumn->setSpacing(10);
    todayColumn->addWidget(new RowDivider(0));
    todayColumn->addWidget(m_today);
    addWidget(m_todayBlock);
    m_todayBlock->hide();

    m_bars->setTint(PopoverStyle::colour(PopoverStyle::Colour::accent, palette()));
    setAccessibleName(QStringLiteral("Now"));
}

QString NowCard::onlineText(const std::optional<qint64>& online, const QLocale& locale)
{
    // A missing count shows a dash, while a count of zero shows as a number, so "not known" and
    // "nobody" stay distinct.
    return online ? PopoverStyle::countText(*online, locale) : QStringLiteral("\u2013");
}

QString NowCard::onlineWords(const std::optional<qint64>& online)
{
    // An empty optional never equals 1, so the dash is followed by the plural, as is zero.
    return online == 1 ? QStringLiteral("visitor online") : QStringLiteral("visitors online");
}

std::pair<QString, QString> NowCard::axisTimes(const QDateTime& clock, qsizetype columns, const QTimeZone& zone,
                                               const QLocale& locale)
{
    // The last column is the clock's own minute, so 30 columns at 12:00 go back 29 minutes and
    // start at 11:31. Without columns both ends show the clock.
    const QDateTime start = columns > 0 ? clock.addSecs(-60 * (columns - 1)) : clock;
    return {IcuAdapter::shortTime(start, zone, locale), IcuAdapter::shortTime(clock, zone, locale)};
}

bool NowCard::setNow(const PopoverContent::Now& now)
{
    // Before the first call m_now is empty and equals no value, so the first content is always
    // applied.
    if (m_now == now) {
        return false;
    }
    const QLocale locale;
    const QTimeZone zone = PopoverStyle::timeZone();
    m_online->setTextIfChanged(onlineText(now.online, locale));
    m_onlineWords->setTextIfChanged(onlineWords(now.online));
    m_link->setState(LinkStatus::State{now.link, now.staleSince, now.clock});
    // The clock can move on while the columns stay the same, so the bars are only given columns
    // that differ from the last ones.
    if (!m_now || m_now->minutes != now.minutes) {
        m_bars->setColumns(now.minutes);
    }
    const auto [start, end] = axisTimes(now.clock, now.minutes.size(), zone, locale);
    m_axisStart->setTextIfChanged(start);
    m_axisEnd->setTextIfChanged(end);
    const bool showsToday = now.today && !now.today->figures.isEmpty();
    if (showsToday) {
        // Only reached with figures to show; otherwise the line keeps its old content inside the
        // hidden block.
        m_today->setToday(*now.today);
    }
    m_todayBlock->setVisible(showsToday);
    // The card reads as one element: "12 visitors online, Live".
    setAccessibleName(m_online->text() + QLatin1Char(' ') + m_onlineWords->text() + QStringLiteral(", ") +
                      m_link->text());
    // Stored last, because the comparison of the minutes above still needs the previous value.
    m_now = now;
    return true;
}

void NowCard::changeEvent(QEvent* event)
{
    PopoverCard::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The tint was resolved from the old palette, so it would keep the former accent after a
        // switch of appearance.
        m_bars->setTint(PopoverStyle::colour(PopoverStyle::Colour::accent, palette()));
    }
}

} // namespace pelorin
