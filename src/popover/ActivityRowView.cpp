/*
 * Builds and updates one row of the activity list: badge, optional warning sign, title over a meta
 * line, and time. The constructor lays out empty labels and apply() fills them from m_row, so a
 * new row and a changed one take the same path. setRow() compares before it stores anything and
 * reports whether something changed, which lets ActivityView pass that on. The divider is separate
 * state, set by the day group and painted over the base row.
 */
#include "popover/ActivityRowView.h"

#include "popover/PopoverLabel.h"
#include "popover/PopoverSymbolView.h"
#include "popover/ProjectBadge.h"
#include "shared/IcuAdapter.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace pelorin {

ActivityRowView::ActivityRowView(const PopoverActivityRow& row, const std::optional<QString>& faviconURL,
                                 std::function<void()> open, QWidget* parent)
    : HoverRow(8, std::move(open), parent), m_row(row), m_faviconURL(faviconURL),
      m_badge(new ProjectBadge(row.projectName, faviconURL, 24)),
      m_warning(new PopoverSymbolView(PopoverSymbol::warning, 10, PopoverStyle::Colour::orange)),
      m_title(new PopoverLabel(QString(), PopoverStyle::font(13, QFont::Medium), PopoverStyle::Colour::primary)),
      m_meta(new PopoverLabel(QString(), PopoverStyle::detail(), PopoverStyle::Colour::secondary)),
      m_time(new PopoverLabel(QString(), PopoverStyle::detail(), PopoverStyle::Colour::secondary))
{
    setFixedHeight(42);
    QHBoxLayout* line = contentLayout();
    line->setSpacing(10);
    line->addWidget(m_badge);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(5);
    titleRow->addWidget(m_warning);
    m_title->setElided(true);
    titleRow->addWidget(m_title, 1);
    // Equal stretches above and below keep the two text lines centred in the fixed height.
    texts->addStretch(1);
    texts->addLayout(titleRow);
    m_meta->setElided(true);
    texts->addWidget(m_meta);
    texts->addStretch(1);
    line->addLayout(texts, 1);
    // Tops the gap up to 8 only when the line's spacing is smaller. With the 10 set above, 8 - 10
    // is negative, so this adds 0.
    line->addSpacing(8 - line->spacing() > 0 ? 8 - line->spacing() : 0);
    line->addWidget(m_time);
    apply();
}

bool ActivityRowView::setRow(const PopoverActivityRow& row, const std::optional<QString>& faviconURL)
{
    if (m_row == row && m_faviconURL == faviconURL) {
        return false;
    }
    // Must be worked out before m_row and m_faviconURL are overwritten, or the comparison would
    // never see a difference.
    const bool badgeChanged = m_row.projectName != row.projectName || m_faviconURL != faviconURL;
    m_row = row;
    m_faviconURL = faviconURL;
    if (badgeChanged) {
        m_badge->setProject(row.projectName, faviconURL);
    }
    apply();
    return true;
}

void ActivityRowView::apply()
{
    m_warning->setVisible(m_row.isWarning);
    m_title->setTextIfChanged(m_row.title);
    m_meta->setTextIfChanged(metaText(m_row));
    m_time->setTextIfChanged(timeText(m_row.occurredAt, PopoverStyle::timeZone(), QLocale()));
    setAccessibleName(m_row.title + QStringLiteral(" · ") + metaText(m_row));
}

bool ActivityRowView::showsWarning() const
{
    // isVisibleTo() answers for the sign itself, so the result holds even while the row or its
    // window is not on screen.
    return m_warning->isVisibleTo(this);
}

QString ActivityRowView::metaText(const PopoverActivityRow& row)
{
    // Project "Shop" with detail "Pro plan" reads "Shop · Pro plan"; without a detail it is just
    // "Shop".
    return row.detail ? row.projectName + QStringLiteral(" · ") + *row.detail : row.projectName;
}

QString ActivityRowView::timeText(const QDateTime& occurredAt, const QTimeZone& zone, const QLocale& locale)
{
    return IcuAdapter::shortTime(occurredAt, zone, locale);
}

void ActivityRowView::setDividerAbove(bool divider)
{
    if (m_dividerAbove != divider) {
        m_dividerAbove = divider;
        update();
    }
}

void ActivityRowView::paintEvent(QPaintEvent* event)
{
    // The base row paints first, so that its background cannot cover the divider.
    HoverRow::paintEvent(event);
    if (m_dividerAbove) {
        QPainter painter(this);
        // Inset 42 on the left and 8 on the right: a row 300 wide gets a line from 42 to 292.
        painter.fillRect(QRectF(42, 0, width() - 42 - 8, 0.5),
                         PopoverStyle::colour(PopoverStyle::Colour::primary, palette(), 0.08));
    }
}

} // namespace pelorin
