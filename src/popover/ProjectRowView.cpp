/*
 * Shows one project as a row of fixed height whose child widgets are built once and then updated
 * in place. The constructor lays them out and calls apply() with no previous row to fill them.
 * Later, setRow() drops equal data, stores the new row and passes the old one to apply(), which
 * uses it to leave the trend and the badge alone when their data is the same.
 */
#include "popover/ProjectRowView.h"

#include "popover/ChangeMark.h"
#include "popover/OnlineTag.h"
#include "popover/PopoverLabel.h"
#include "popover/PopoverStyle.h"
#include "popover/ProjectBadge.h"
#include "popover/TrendMark.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace pelorin {

// The labels start empty because apply() fills them at the end. The badge alone gets its project
// data here, and apply() relies on that by skipping it when there is no previous row.
ProjectRowView::ProjectRowView(const PopoverProjectRow& row, int slots, std::function<void()> open, QWidget* parent)
    : HoverRow(8, std::move(open), parent), m_row(row), m_slots(slots),
      m_badge(new ProjectBadge(row.name, row.faviconURL, 24)),
      m_name(new PopoverLabel(QString(), PopoverStyle::font(13, QFont::Medium), PopoverStyle::Colour::primary)),
      m_onlineTag(new OnlineTag(0)),
      m_noun(new PopoverLabel(QString(), PopoverStyle::detail(), PopoverStyle::Colour::secondary)),
      m_trend(new TrendMark),
      m_value(new PopoverLabel(QString(), PopoverStyle::figure(), PopoverStyle::Colour::primary)),
      m_previous(new PopoverLabel(QString(), PopoverStyle::font(10), PopoverStyle::Colour::tertiary)),
      m_change(new ChangeMark)
{
    setFixedHeight(height);
    QHBoxLayout* line = contentLayout();
    line->addWidget(m_badge);
    line->addSpacing(10);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->setContentsMargins(0, 0, 0, 0);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    m_name->setElided(true);
    // The name takes the spare width and is elided when short of it, so the online tag beside it
    // keeps its own size.
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(m_onlineTag);
    // Equal stretches above and below centre the two lines of text in the row.
    texts->addStretch(1);
    texts->addLayout(nameRow);
    m_noun->setElided(true);
    texts->addWidget(m_noun);
    texts->addStretch(1);
    line->addLayout(texts, 1);

    line->addSpacing(8);
    m_trend->setFixedSize(60, 18);
    line->addWidget(m_trend);
    line->addSpacing(6);

    auto* figures = new QVBoxLayout;
    figures->setSpacing(2);
    figures->addStretch(1);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_previous->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    figures->addWidget(m_value, 0, Qt::AlignRight);
    figures->addWidget(m_previous, 0, Qt::AlignRight);
    figures->addStretch(1);
    auto* figureBox = new QWidget;
    figureBox->setLayout(figures);
    figures->setContentsMargins(0, 0, 0, 0);
    // Figures narrower than 52 still take 52, so the trends of neighbouring rows stay in line.
    figureBox->setMinimumWidth(52);
    line->addWidget(figureBox);

    m_change->setFixedHeight(20);
    line->addWidget(m_change);
    apply(nullptr);
}

bool ProjectRowView::setRow(const PopoverProjectRow& row, int slots)
{
    if (m_row == row && m_slots == slots) {
        return false;
    }
    // The new row has to be in place before apply(), which reads m_row and compares it with the
    // old one.
    const PopoverProjectRow previous = std::exchange(m_row, row);
    m_slots = slots;
    apply(&previous);
    return true;
}

void ProjectRowView::apply(const PopoverProjectRow* previous)
{
    const PopoverProjectRow& row = m_row;
    m_name->setTextIfChanged(row.name);
    // An unknown count and a count of zero both hide the tag, and the tag then keeps its last
    // count unseen.
    const bool showsOnline = row.online && *row.online >= 1;
    if (showsOnline) {
        m_onlineTag->setCount(*row.online);
    }
    m_onlineTag->setVisible(showsOnline);
    m_noun->setTextIfChanged(row.noun.value_or(QStringLiteral(" ")));
    // The slot count is not part of the row, so it is compared with the one the trend mark holds:
    // m_slots has already been overwritten by now.
    if (!previous || previous->trend != row.trend || previous->trendIsFlow != row.trendIsFlow ||
        m_trend->slots() != m_slots) {
        m_trend->setTrend(row.trend, row.trendIsFlow, m_slots);
    }
    m_value->setTextIfChanged(row.value.value_or(QStringLiteral("\u2013")));
    // Set in both cases, because a reused row may go from having a figure to having none and back.
    m_value->setColour(row.value ? PopoverStyle::Colour::primary : PopoverStyle::Colour::tertiary);
    m_previous->setTextIfChanged(previousText(row));
    m_change->setChange(row.change);
    // Has to follow setChange(), since the size hint is that of the change now shown.
    m_change->setFixedWidth(changeColumnWidth(m_change->sizeHint().width()));
    if (previous && (previous->name != row.name || previous->faviconURL != row.faviconURL)) {
        m_badge->setProject(row.name, row.faviconURL);
    }
    setToolTip(PopoverStyle::tooltip(help(row)));
    setAccessibleName(help(row));
}

void ProjectRowView::setDividerAbove(bool divider)
{
    if (m_dividerAbove != divider) {
        m_dividerAbove = divider;
        update();
    }
}

// Joins the parts that are present. A row named "Alpha" with 3 online, top page "/docs", value
// "120" and noun "visitors" gives "Alpha · 3 online on /docs · 120 visitors · open on the board".
// The top page is mentioned only along with visitors online.
QString ProjectRowView::help(const PopoverProjectRow& row)
{
    QStringList parts{row.name};
    if (row.online && *row.online >= 1) {
        QString online = QString::number(*row.online) + QStringLiteral(" online");
        if (row.topPage) {
            online += QStringLiteral(" on ") + *row.topPage;
        }
        parts.append(online);
    }
    if (row.value) {
        parts.append(row.noun ? *row.value + QLatin1Char(' ') + *row.noun : *row.value);
    }
    if (row.change && !row.change->help.isEmpty()) {
        parts.append(row.change->help);
    }
    return parts.join(QStringLiteral(" · ")) + QStringLiteral(" · open on the board");
}

int ProjectRowView::changeColumnWidth(int naturalWidth)
{
    // A natural width of 50 gives 60, and one of 70 gives 74; the two rules meet at 56.
    return std::max(60, naturalWidth + 4);
}

QString ProjectRowView::previousText(const PopoverProjectRow& row)
{
    if (row.change && row.change->previous) {
        return QStringLiteral("was ") + *row.change->previous;
    }
    // One space rather than empty text, as for a missing noun.
    return QStringLiteral(" ");
}

void ProjectRowView::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so that its drawing does not cover the divider.
    HoverRow::paintEvent(event);
    if (m_dividerAbove) {
        QPainter painter(this);
        // In a row 300 wide the line runs from 42 to 292.
        painter.fillRect(QRectF(42, 0, width() - 42 - 8, 0.5),
                         PopoverStyle::colour(PopoverStyle::Colour::primary, palette(), 0.08));
    }
}

} // namespace pelorin
