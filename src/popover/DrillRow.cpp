/*
 * Fills the hover row's content layout with an icon, two lines of text, a badge and a chevron.
 * Afterwards setDetail updates the detail and the badge, and its result tells the caller whether
 * either changed.
 */
#include "popover/DrillRow.h"

#include "popover/CountBadge.h"
#include "popover/IconTile.h"
#include "popover/PopoverLabel.h"
#include "popover/PopoverSymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace pelorin {

DrillRow::DrillRow(PopoverSymbol symbol, const QString& title, std::function<void()> action, QWidget* parent)
    : HoverRow(8, std::move(action), parent),
      m_title(new PopoverLabel(title, PopoverStyle::font(13, QFont::Medium), PopoverStyle::Colour::primary)),
      m_detail(new PopoverLabel(QString(), PopoverStyle::detail(), PopoverStyle::Colour::secondary)),
      m_badge(new CountBadge(0, false))
{
    setFixedHeight(44);
    QHBoxLayout* line = contentLayout();
    line->setSpacing(10);
    line->addWidget(new IconTile(symbol, std::nullopt, 24));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    texts->addWidget(m_title);
    m_detail->setElided(true);
    texts->addWidget(m_detail);
    texts->addStretch(1);
    line->addLayout(texts, 1);
    // At a row spacing of 10 this adds 0; a spacing of 4 would add 2.
    line->addSpacing(6 - line->spacing() > 0 ? 6 - line->spacing() : 0);
    line->addWidget(m_badge);
    line->addWidget(new PopoverSymbolView(PopoverSymbol::chevronRight, 11, PopoverStyle::Colour::tertiary));
    m_badge->hide();
    setAccessibleName(title);
}

bool DrillRow::setDetail(const QString& detail, std::optional<qint64> count, bool emphasized)
{
    bool changed = m_detail->setTextIfChanged(detail);
    const bool shows = count && *count >= 1;
    // A hidden badge keeps its old count, which does no harm because badge() returns null until it
    // shows again.
    if (shows) {
        changed |= m_badge->setCount(*count, emphasized);
    }
    // isVisibleTo asks whether the badge would show if the row did. isVisible would be false
    // whenever the row itself is hidden, and a shown badge would then be reported as a change each
    // time.
    if (m_badge->isVisibleTo(this) != shows) {
        m_badge->setVisible(shows);
        changed = true;
    }
    return changed;
}

QString DrillRow::detail() const
{
    return m_detail->text();
}

CountBadge* DrillRow::badge() const
{
    return m_badge->isVisibleTo(this) ? m_badge : nullptr;
}

} // namespace pelorin
