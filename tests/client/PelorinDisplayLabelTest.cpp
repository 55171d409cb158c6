/*
 * Runs a table of keys through pelorinDisplayLabel: underscores and spaces separate words, empty
 * words vanish, and the rest of each word is left alone, so MRR does not become Mrr.
 */
#include "client/PelorinDisplayLabel.h"

#include <gtest/gtest.h>

using namespace pelorin;

TEST(PelorinDisplayLabel, UpperCasesTheFirstCharacterOfEachWord)
{
    const std::pair<const char*, const char*> cases[] = {
        {"signup_conversion_rate", "Signup Conversion Rate"},
        {"MRR_total", "MRR Total"},
        {"__a__b_", "A B"},
        {"", ""},
        {"_ _", ""},
        {"load time", "Load Time"},
        {"iOS_users", "IOS Users"},
        {"straße_ßig", "Straße SSig"}, // upper-casing may give more than one character
        {"e\u0301t\u00e9", "E\u0301t\u00e9"},
    };
    for (const auto& [key, label] : cases) {
        EXPECT_EQ(pelorinDisplayLabel(QString::fromUtf8(key)), QString::fromUtf8(label)) << key;
    }
}
