#pragma once

#include "popover/PopoverTodaySummary.h"

#include <QLocale>
#include <QTimeZone>
#include <QWidget>

class QHBoxLayout;

namespace pelorin {

class PopoverLabel;

// Today's running figures on one line: "Today  12 visitors  1 sign-up   by 10:30 AM".
class TodayLine : public QWidget
{
    Q_OBJECT

public:
    explicit TodayLine(QWidget* parent = nullptr);
    bool setToday(const PopoverTodaySummary& today);

    // A figure as shown: its value with no fraction digits and the word that fits what is shown.
    struct FigureText
    {
        QString value;
        QString word;
        bool operator==(const FigureText&) const = default;
    };
    // Singular exactly when the shown value reads "1" (0.5 rounds to "0", 1.4 to "1").
    static FigureText figureText(const PopoverTodaySummary::Figure& figure, const QLocale& locale);
    static QString byText(const QDateTime& asOf, const QTimeZone& zone, const QLocale& locale);

    // The texts now shown, in order: "Today", each figure's value and word, then "by …".
    QStringList texts() const;

private:
    void rebuild();
    void refreshTexts();

    PopoverTodaySummary m_today;
    bool m_built = false;
    QHBoxLayout* m_row;
    QList<PopoverLabel*> m_values;
    QList<PopoverLabel*> m_words;
    PopoverLabel* m_by = nullptr;
};

} // namespace pelorin
