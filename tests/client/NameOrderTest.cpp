/*
 * Checks that NameOrder sorts without regard to case, leaves names that differ only in case in
 * input order, and accepts an empty list.
 */
#include "client/NameOrder.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

TEST(NameOrder, IgnoresCaseAndKeepsEqualNamesInTheirOrderInEveryLocale)
{
    const QList<std::pair<QString, QString>> items = {
        {u"1"_s, u"beta"_s}, {u"2"_s, u"Alpha"_s}, {u"3"_s, u"alpha"_s}, {u"4"_s, u"ALPHA"_s}, {u"5"_s, u"Gamma"_s}};
    // A plain code-point comparison would give 4, 2, 5, 3, 1, with the capitals first; both
    // locales must give 2, 3, 4, 1, 5.
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
        SCOPED_TRACE(locale.name().toStdString());
        const auto sorted = NameOrder::sorted(
            items, [](const auto& item) { return item.second; }, locale);
        QStringList ids;
        for (const auto& item : sorted) {
            ids.append(item.first);
        }
        EXPECT_EQ(ids, (QStringList{u"2"_s, u"3"_s, u"4"_s, u"1"_s, u"5"_s}));
    }
    EXPECT_TRUE(NameOrder::order({}).isEmpty());
}

} // namespace
