#include "shared/ChangeWording.h"

#include "shared/IcuAdapter.h"

#include <cmath>

namespace pelorin::ChangeWording {

const QHash<QString, QString>& stateWords()
{
    static const QHash<QString, QString> words{
        {QStringLiteral("clear"), QStringLiteral("clear change")},
        {QStringLiteral("noise"), QStringLiteral("within day-to-day noise")},
        {QStringLiteral("small_base"), QStringLiteral("base too small for a percentage")},
        {QStringLiteral("new"), QStringLiteral("nothing in the previous period")},
        {QStringLiteral("not_comparable"), QStringLiteral("no comparable previous period")},
        {QStringLiteral("provisional"), QStringLiteral("provisional")},
    };
    return words;
}

QString percentText(double percent, const QLocale& locale)
{
    const double magnitude = std::abs(percent);
    const int fractionDigits = magnitude < 1 ? 2 : magnitude < 10 ? 1 : 0;
    return IcuAdapter::decimal(magnitude, fractionDigits, locale) + u'%';
}

} // namespace pelorin::ChangeWording
