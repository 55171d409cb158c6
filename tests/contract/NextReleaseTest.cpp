// The demo's newer release is the app linked again with the next version: of everything it takes,
// only the object file that holds the version is its own, so the demo builds the app once.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// The commands ninja runs to build `target` from nothing in this build folder, one a line.
QSet<QString> commandsFor(const QString& build, const QString& target)
{
    QProcess ninja;
    ninja.start(QStandardPaths::findExecutable(QStringLiteral("ninja")),
                {QStringLiteral("-C"), build, QStringLiteral("-t"), QStringLiteral("commands"), target});
    if (!ninja.waitForFinished(60'000) || ninja.exitStatus() != QProcess::NormalExit || ninja.exitCode() != 0) {
        ADD_FAILURE() << "ninja -t commands " << target.toStdString() << ": "
                      << ninja.readAllStandardError().toStdString();
        return {};
    }
    const QStringList lines = QString::fromUtf8(ninja.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return QSet<QString>(lines.cbegin(), lines.cend());
}

} // namespace

TEST(NextRelease, IsTheAppLinkedAgainWithOnlyItsVersionCompiledAgain)
{
    const QString build = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath();
    ASSERT_TRUE(QFile::exists(build + QStringLiteral("/build.ninja")));
    const QSet<QString> app = commandsFor(build, QStringLiteral("pelorin-helper"));
    const QSet<QString> next = commandsFor(build, QStringLiteral("pelorin-helper-next"));
    ASSERT_GT(app.size(), 100);

    // Everything the app takes, the next release takes as it is, but the app's own link; of its own,
    // one compile and its link.
    const QStringList appOnly = (app - next).values();
    ASSERT_EQ(appOnly.size(), 1) << appOnly.join(u'\n').toStdString();
    EXPECT_TRUE(appOnly.first().contains(QStringLiteral("-o src/pelorin-helper"))) << appOnly.first().toStdString();
    QStringList own = (next - app).values();
    own.sort();
    ASSERT_EQ(own.size(), 2) << own.join(u'\n').toStdString();
    const auto compile = std::find_if(own.cbegin(), own.cend(), [](const QString& c) { return c.contains(u" -c "); });
    ASSERT_NE(compile, own.cend()) << own.join(u'\n').toStdString();
    EXPECT_TRUE(compile->endsWith(QStringLiteral("/next-release/BuildVersion.cpp"))) << compile->toStdString();
    const QString link = *compile == own.first() ? own.last() : own.first();
    EXPECT_TRUE(link.contains(QStringLiteral("-o next-release/pelorin-helper"))) << link.toStdString();
}
