#include "popover/TodayLine.h"

#include "popover/PopoverLabel.h"
#include "popover/PopoverStyle.h"
#include "shared/IcuAdapter.h"

#include <QHBoxLayout>

namespace pelorin {

TodayLine::TodayLine(QWidget* parent) : QWidget(parent), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(14);
}

TodayLine::FigureText TodayLine::figureText(const PopoverTodaySummary::Figure& figure, const QLocale& locale)
{
    const QString value = IcuAdapter::decimal(figure.value, 0, locale);
    return FigureText{value, value == QLatin1String("1") ? figure.noun : figure.plural};
}

QString TodayLine::byText(const QDateTime& asOf, const QTimeZone& zone, const QLocale& locale)
{
    return QStringLiteral("by ") + IcuAdapter::shortTime(asOf, zone, locale);
}

bool TodayLine::setToday(const PopoverTodaySummary& today)
{
    if (m_built && m_today == today) {
        return false;
    }
    m_today = today;
    rebuild();
    m_built = true;
    return true;
}

void TodayLine::rebuild()
{
    // A handful of labels that change at most once a minute: made again rather than matched.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QLocale locale;
    m_row->addWidget(
        new PopoverLabel(QStringLiteral("Today"), PopoverStyle::label(), PopoverStyle::Colour::secondary, this), 0,
        Qt::AlignBaseline);
    for (const PopoverTodaySummary::Figure& figure : m_today.figures) {
        const FigureText text = figureText(figure, locale);
        auto* pair = new QWidget(this);
        auto* pairRow = new QHBoxLayout(pair);
        pairRow->setContentsMargins(0, 0, 0, 0);
        pairRow->setSpacing(3);
        pairRow->addWidget(new PopoverLabel(text.value, PopoverStyle::figure(), PopoverStyle::Colour::primary, pair), 0,
                           Qt::AlignBaseline);
        pairRow->addWidget(new PopoverLabel(text.word, PopoverStyle::detail(), PopoverStyle::Colour::secondary, pair),
                           0, Qt::AlignBaseline);
        m_row->addWidget(pair, 0, Qt::AlignBaseline);
    }
    m_row->addStretch(1);
    m_row->addSpacing(4 - m_row->spacing() > 0 ? 4 - m_row->spacing() : 0);
    m_row->addWidget(new PopoverLabel(byText(m_today.asOf, PopoverStyle::timeZone(), locale), PopoverStyle::detail(),
                                      PopoverStyle::Colour::tertiary, this),
                     0, Qt::AlignBaseline);
}

QStringList TodayLine::texts() const
{
    QStringList texts;
    for (PopoverLabel* label : findChildren<PopoverLabel*>()) {
        texts.append(label->text());
    }
    return texts;
}

} // namespace pelorin
