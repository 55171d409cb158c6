/*
 * Fills a combo box with the hours 0 to 23 and stores each hour as row data, so reading, setting
 * and announcing use the number and not the localised label.
 */
#include "settings/HourPicker.h"

#include "shared/IcuAdapter.h"

#include <QSignalBlocker>
#include <QTimeZone>

namespace pelorin {

HourPicker::HourPicker(QWidget* parent) : QComboBox(parent)
{
    for (int hour = 0; hour < 24; ++hour) {
        addItem(label(hour), hour);
    }
    // Qt emits activated for the user's choices only, not for setCurrentIndex.
    connect(this, &QComboBox::activated, this, [this](int index) { Q_EMIT hourChosen(itemData(index).toInt()); });
}

QString HourPicker::label(int hour, const QLocale& locale)
{
    const QDateTime moment(QDate(2001, 1, 1), QTime(hour, 0), QTimeZone::utc());
    return IcuAdapter::shortTime(moment, QTimeZone::utc(), locale);
}

void HourPicker::setHourQuietly(int hour)
{
    const QSignalBlocker blocker(this);
    setCurrentIndex(findData(hour));
}

// With no row shown the data is invalid and this returns 0.
int HourPicker::hour() const
{
    return currentData().toInt();
}

} // namespace pelorin
