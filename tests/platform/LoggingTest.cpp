/*
 * Logs through Qt's own macros and checks the level, category, text and count of the lines that a
 * CapturingLog has taken. The capture works for as long as the object lives, so a test builds it
 * before it logs and reads it afterwards. Category rules are global to the process and are
 * therefore set through a scoped Rules object, which keeps one test's filter from leaking into the
 * next.
 */
#include "platform/Logging.h"

#include "platform/LogCategories.h"
#include "support/CapturingLog.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

using Entry = test::CapturingLog::Entry;
using Level = SystemLog::Level;

// Logging rules for one test, as QT_LOGGING_RULES would set them; none again afterwards.
class Rules
{
public:
    // Replaces the whole rule set instead of adding to it, so two of these alive at once do not
    // stack, and the first to go clears the rules for both.
    explicit Rules(const QString& rules) { QLoggingCategory::setFilterRules(rules); }
    ~Rules() { QLoggingCategory::setFilterRules(QString()); }
};

} // namespace

TEST(Logging, EachMessageReachesTheLogAtItsLevelUnderItsCategoryCleanedAndCapped)
{
    const Rules rules(u"pelorin.platform.debug=true"_s);
    test::CapturingLog log;
    qCDebug(lcPlatform, "looking");
    qCInfo(lcPlatform, "found %d", 3);
    // The newline and the escape character each become U+FFFD, while the printable [31m stays.
    qCWarning(lcPlatform, "odd: %s", "bad\nline\x1b[31m");
    qCCritical(lcPlatform, "broken");
    // Text that is not the app's own: a plain message, and one of Qt's own warnings.
    qWarning("plain");
    const QString unused = u"no marker"_s.arg(1);
    Q_UNUSED(unused);
    // Ten characters over the limit: the cap keeps maximumMessageLength of them and adds an
    // ellipsis, so the result is one character longer than the limit.
    qCInfo(lcPlatform, "%s", QByteArray(Logging::maximumMessageLength + 10, 'x').constData());

    const QList<Entry> entries = log.entries();
    ASSERT_EQ(entries.size(), 7);
    const QList<Entry> expected{
        {Level::Debug, u"pelorin.platform"_s, u"looking"_s},
        {Level::Info, u"pelorin.platform"_s, u"found 3"_s},
        {Level::Default, u"pelorin.platform"_s, u"odd: bad\uFFFDline\uFFFD[31m"_s},
        {Level::Error, u"pelorin.platform"_s, u"broken"_s},
        {Level::Default, u"default"_s, u"plain"_s},
    };
    EXPECT_EQ(entries.mid(0, 5), expected);
    EXPECT_EQ(entries[5].level, Level::Default);
    EXPECT_TRUE(entries[5].message.startsWith(u"QString::arg: "_s)) << entries[5].message.toStdString();
    EXPECT_EQ(entries[6].message, QString(Logging::maximumMessageLength, u'x') + QChar(0x2026));
}

TEST(Logging, ACategoryTheRulesTurnOffWritesNothing)
{
    test::CapturingLog log;
    // Debug lines are off unless asked for.
    qCDebug(lcPlatform, "not by default");
    {
        const Rules rules(u"pelorin.platform.info=false\npelorin.platform.warning=false"_s);
        qCInfo(lcPlatform, "off");
        qCWarning(lcPlatform, "off too");
        qCCritical(lcPlatform, "still on");
    }
    qCInfo(lcPlatform, "on again");
    EXPECT_EQ(log.messages(), QStringList({u"still on"_s, u"on again"_s}));
}

TEST(Logging, CapturesNestAndHandBackTheLinesTheyDoNotKeep)
{
    test::CapturingLog outer;
    {
        // Takes only the platform category, so the plain warning, which is in the default
        // category, goes on to the outer capture.
        test::CapturingLog inner{{u"pelorin.platform"_s}};
        qCInfo(lcPlatform, "kept inside");
        qWarning("passed on");
        EXPECT_EQ(inner.messages(), QStringList{u"kept inside"_s});
    }
    qCInfo(lcPlatform, "after");
    EXPECT_EQ(outer.messages(), QStringList({u"passed on"_s, u"after"_s}));
}

TEST(Logging, LinesFromManyThreadsArriveWhole)
{
    test::CapturingLog log{{u"pelorin.platform"_s}};
    constexpr int threads = 4;
    constexpr int lines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < lines; ++i) {
                qCInfo(lcPlatform, "writer %d line %d", t, i);
            }
        });
    }
    for (std::thread& writer : writers) {
        // The lines are counted only after the last writer has ended; destroying a thread that was
        // not joined would also end the program.
        writer.join();
    }
    const QStringList messages = log.messages();
    ASSERT_EQ(messages.size(), threads * lines);
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(messages.filter(u"writer %1 line "_s.arg(t)).size(), lines);
    }
}
