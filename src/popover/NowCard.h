#pragma once

#include "popover/PopoverCard.h"
#include "popover/PopoverContent.h"

namespace pelorin {

class LinkStatus;
class MinuteBarsView;
class PopoverLabel;
class RowDivider;
class TodayLine;

// The first card of the home screen: visitors online, page views per minute, the link and today's figures.
class NowCard : public PopoverCard
{
    Q_OBJECT

public:
    explicit NowCard(QWidget* parent = nullptr);

    // Updates the card in place; answers whether anything changed.
    bool setNow(const PopoverContent::Now& now);

    static QString onlineText(const std::optional<qint64>& online, const QLocale& locale);
    static QString onlineWords(const std::optional<qint64>& online);
    // The first and last time of the axis: the clock back by one minute per column after the first.
    static std::pair<QString, QString> axisTimes(const QDateTime& clock, qsizetype columns, const QTimeZone& zone,
                                                 const QLocale& locale);

    PopoverLabel* onlineLabel() const { return m_online; }
    PopoverLabel* onlineWordsLabel() const { return m_onlineWords; }
    PopoverLabel* axisStartLabel() const { return m_axisStart; }
    PopoverLabel* axisEndLabel() const { return m_axisEnd; }
    PopoverLabel* axisCaptionLabel() const { return m_axisCaption; }
    LinkStatus* linkStatus() const { return m_link; }
    MinuteBarsView* minuteBars() const { return m_bars; }
    TodayLine* todayLine() const { return m_today; }

protected:
    void changeEvent(QEvent* event) override;

private:
    std::optional<PopoverContent::Now> m_now;
    PopoverLabel* m_online;
    PopoverLabel* m_onlineWords;
    LinkStatus* m_link;
    MinuteBarsView* m_bars;
    PopoverLabel* m_axisStart;
    PopoverLabel* m_axisEnd;
    PopoverLabel* m_axisCaption;
    QWidget* m_todayBlock;
    TodayLine* m_today;
};

} // namespace pelorin
