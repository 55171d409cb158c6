/*
 * Lays out the day's figures as a row of labels and keeps those labels for as long as the number
 * of figures stays the same. setToday() picks the way: equal data does nothing, the same count
 * only replaces texts through refreshTexts(), and anything else goes through rebuild(), which
 * makes the labels and then fills them with that same method. The row is empty until the first
 * call.
 */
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
    // The word follows the formatted text, not the number, so the two agree on screen: 1.4 shows
    // as "1" and takes the singular.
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
    // Compared before m_today is replaced. m_built matters for a first summary without figures:
    // its size 0 would match the default, and refreshTexts() would then use an m_by that does not
    // exist yet.
    const bool sameShape = m_built && m_today.figures.size() == today.figures.size();
    m_today = today;
    if (sameShape) {
        refreshTexts(); // the same labels with new texts: nothing moves but what changed
    } else {
        rebuild();
    }
    m_built = true;
    return true;
}

void TodayLine::refreshTexts()
{
    // Needs one value label and one word label per figure, in the same order, as rebuild() leaves
    // them.
    const QLocale locale;
    for (qsizetype i = 0; i < m_today.figures.size(); ++i) {
        const FigureText text = figureText(m_today.figures[i], locale);
        m_values[i]->setTextIfChanged(text.value);
        m_words[i]->setTextIfChanged(text.word);
    }
    m_by->setTextIfChanged(byText(m_today.asOf, PopoverStyle::timeZone(), locale));
}

void TodayLine::rebuild()
{
    // The figures came or went: the few labels are made again.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        // takeAt() hands over the item but not its widget, so both are deleted. The stretch has no
        // widget, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
    // These labels died with their pair widgets above, so the lists now hold dangling pointers.
    m_values.clear();
    m_words.clear();
    m_row->addWidget(
        new PopoverLabel(QStringLiteral("Today"), PopoverStyle::label(), PopoverStyle::Colour::secondary, this), 0,
        Qt::AlignBaseline);
    for (qsizetype i = 0; i < m_today.figures.size(); ++i) {
        // Each value sits with its word in a widget of its own, 3 apart, while the row keeps 14
        // between pairs.
        auto* pair = new QWidget(this);
        auto* pairRow = new QHBoxLayout(pair);
        pairRow->setContentsMargins(0, 0, 0, 0);
        pairRow->setSpacing(3);
        m_values.append(new PopoverLabel(QString(), PopoverStyle::figure(), PopoverStyle::Colour::primary, pair));
        m_words.append(new PopoverLabel(QString(), PopoverStyle::detail(), PopoverStyle::Colour::secondary, pair));
        pairRow->addWidget(m_values.last(), 0, Qt::AlignBaseline);
        pairRow->addWidget(m_words.last(), 0, Qt::AlignBaseline);
        m_row->addWidget(pair, 0, Qt::AlignBaseline);
    }
    m_row->addStretch(1);
    // The time a figure was read by is left out, never cut, where the figures leave no room for it.
    m_by = new PopoverLabel(QString(), PopoverStyle::detail(), PopoverStyle::Colour::tertiary, this);
    m_by->setDroppable(true);
    m_by->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_row->addWidget(m_by, 0, Qt::AlignBaseline);
    refreshTexts();
}

QStringList TodayLine::texts() const
{
    // The search also goes into the pair widgets and follows the order of creation, so rebuild()
    // must create the labels in reading order.
    QStringList texts;
    for (PopoverLabel* label : findChildren<PopoverLabel*>()) {
        texts.append(label->text());
    }
    return texts;
}

} // namespace pelorin
