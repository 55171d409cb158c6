/*
 * Places a title and an optional detail on one row, and lets a caller change either in place. The
 * setters answer whether anything changed, so that a section can pass this on.
 */
#include "popover/SectionLabel.h"

#include "popover/PopoverLabel.h"

#include <QHBoxLayout>

namespace pelorin {

SectionLabel::SectionLabel(const QString& title, const std::optional<QString>& detail, QWidget* parent)
    : QWidget(parent), m_title(new PopoverLabel(title, PopoverStyle::label(), PopoverStyle::Colour::secondary, this)),
      m_detail(
          new PopoverLabel(detail.value_or(QString()), PopoverStyle::detail(), PopoverStyle::Colour::secondary, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 5);
    row->addWidget(m_title, 0, Qt::AlignBaseline);
    // The detail takes the rest of the row, right-aligned, and is elided where it is longer.
    m_detail->setElided(true);
    row->addWidget(m_detail, 1, Qt::AlignBaseline);
    m_detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Presence decides, not content: a detail that is present but empty still counts as shown.
    m_detail->setVisible(detail.has_value());
}

bool SectionLabel::setTitle(const QString& title)
{
    return m_title->setTextIfChanged(title);
}

bool SectionLabel::setDetail(const std::optional<QString>& detail)
{
    bool changed = m_detail->setTextIfChanged(detail.value_or(QString()));
    // isVisibleTo() ignores whether the heading itself is on screen. With isVisible(), a detail in
    // a closed popover would look hidden and be reported as a change at every update.
    if (m_detail->isVisibleTo(this) != detail.has_value()) {
        m_detail->setVisible(detail.has_value());
        changed = true;
    }
    return changed;
}

} // namespace pelorin
