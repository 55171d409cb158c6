#pragma once

#include <QComboBox>
#include <QLocale>

namespace pelorin {

// A pop-up of the 24 hours of a day, each tagged with its hour.
class HourPicker : public QComboBox
{
    Q_OBJECT

public:
    explicit HourPicker(QWidget* parent = nullptr);

    // The hour as the locale writes a time of day ("8:00 AM", "08:00"). The hour is taken on a
    // fixed date in UTC, so a day on which the clocks change can neither skip nor repeat a label.
    static QString label(int hour, const QLocale& locale = QLocale());

    // Shows `hour` without announcing it; an hour outside 0...23 shows no row.
    void setHourQuietly(int hour);
    int hour() const;

Q_SIGNALS:
    void hourChosen(int hour);
};

} // namespace pelorin
