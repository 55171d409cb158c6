#pragma once

#include <QList>
#include <QString>
#include <compare>

namespace pelorin {

// Dotted version texts ("1.10.2") and their order.
class AppVersion
{
public:
    AppVersion() = delete;

    // The numbers of a version: the text split at every "." with empty pieces dropped; a piece that
    // is not a decimal integer (an optional sign, then digits only) or does not fit 64 bits counts
    // as 0, so "dev" is [0] and "2-beta" is [0].
    static QList<qint64> parts(const QString& version);
    // Those numbers joined with dots ("v1..02.x" gives "0.2.0"): the version as the app read it, in
    // digits it wrote, never the text as it came.
    static QString parsed(const QString& version);

    // Part by part, a missing part counting as 0: "1.2" equals "1.2.0", "1.10" is after "1.9".
    static std::strong_ordering compare(const QString& a, const QString& b);
};

} // namespace pelorin
