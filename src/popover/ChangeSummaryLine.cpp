/*
 * Turns project rows into a few coloured groups of words and paints them from left to right on one
 * line. setRows builds the groups through the static groups(), stores them when they differ from
 * those held, and asks for a repaint. paintEvent then works from the stored groups alone and
 * resolves their colours against the current palette and the card's face.
 */
#include "popover/ChangeSummaryLine.h"

#include "popover/PopoverCard.h"
#include "popover/PopoverModel.h"

#include <QPainter>

namespace pelorin {

namespace {

// Made on the first call rather than during static initialisation, when there may be no
// application object for a QFont yet.
const QFont& lineFont()
{
    static const QFont font = PopoverStyle::font(11, QFont::Medium);
    return font;
}

constexpr double symbolSide = 9;
constexpr double symbolSpacing = 4;
constexpr double groupSpacing = 12;
constexpr double inset = 8;

} // namespace

ChangeSummaryLine::ChangeSummaryLine(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// A tone other than improving gets red and the falling arrow, so this suits the two clear tones
// alone. A count of 2 with "better" and improving gives "2 better" in green.
ChangeSummaryLine::Group ChangeSummaryLine::count(int count, const QString& word, ChangeWords::Tone tone)
{
    const bool better = tone == ChangeWords::Tone::improving;
    return Group{QString::number(count) + QLatin1Char(' ') + word,
                 better ? PopoverStyle::Colour::green : PopoverStyle::Colour::red,
                 better ? PopoverSymbol::arrowUpRight : PopoverSymbol::arrowDownRight};
}

QList<ChangeSummaryLine::Group> ChangeSummaryLine::groups(const QList<PopoverProjectRow>& rows)
{
    const auto summary = PopoverModel::changeSummary(rows);
    // Five rows without a clear change give this sentence, not "5 no clear change"; that group
    // appears only beside a better or worse one.
    if (summary.improving + summary.worsening == 0) {
        return {Group{QStringLiteral("No project changed clearly"), PopoverStyle::Colour::secondary, std::nullopt}};
    }
    QList<Group> groups;
    if (summary.improving >= 1) {
        groups.append(count(summary.improving, QStringLiteral("better"), ChangeWords::Tone::improving));
    }
    if (summary.worsening >= 1) {
        groups.append(count(summary.worsening, QStringLiteral("worse"), ChangeWords::Tone::worsening));
    }
    if (summary.other >= 1) {
        groups.append(Group{QString::number(summary.other) + QStringLiteral(" no clear change"),
                            PopoverStyle::Colour::secondary, std::nullopt});
    }
    return groups;
}

bool ChangeSummaryLine::setRows(const QList<PopoverProjectRow>& rows)
{
    QList<Group> next = groups(rows);
    // Rows may differ and still give equal groups, since only the counts show; the line then stays
    // as it is.
    if (next == m_groups) {
        return false;
    }
    m_groups = std::move(next);
    // A repaint is enough: the height is fixed and no size hint depends on the text.
    update();
    return true;
}

void ChangeSummaryLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(lineFont());
    const QFontMetricsF metrics(lineFont());
    // The pen position moves along with each group. A group with a symbol and a text 50 wide draws
    // its symbol at 8 and its text at 8 + 9 + 4 = 21, and the next group starts at 21 + 50 + 12 =
    // 83.
    double x = inset;
    const QColor behind = PopoverCard::faceBehind(*this);
    for (const Group& group : m_groups) {
        const QColor colour = PopoverStyle::textColour(group.colour, palette(), behind);
        if (group.symbol) {
            Symbols::draw(painter, *group.symbol, QRectF(x, 0, symbolSide, height()), symbolSide, colour);
            x += symbolSide + symbolSpacing;
        }
        const double width = metrics.horizontalAdvance(group.text);
        painter.setPen(colour);
        painter.drawText(QRectF(x, 0, width + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         group.text);
        x += width + groupSpacing;
    }
}

} // namespace pelorin
