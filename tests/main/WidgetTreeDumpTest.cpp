/*
 * Checks what a dump of the shown windows contains and how it reaches the disk. The first test
 * builds a real window and searches the dumped text. The second calls write() three times on one
 * path, with a hard link and then a symbolic link in place, and inspects contents, modes and
 * leftover files.
 */
#include "main/WidgetTreeDump.h"

#include "support/ScopedUmask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pelorin;

namespace {

// A file that cannot be opened reads as empty, so comparing with non-empty text also fails when
// the file is missing.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// lstat describes a link itself and not its target. The mask drops the file type bits, and a
// failed call gives 0, which matches none of the expected modes.
mode_t modeOf(const QString& path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

TEST(WidgetTreeDump, APasswordFieldShowsItsMaskAndOtherFieldsTheirText)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* plain = new QLineEdit(QStringLiteral("https://pelorin.example"));
    auto* token = new QLineEdit(QStringLiteral("hx-secret-token"));
    token->setEchoMode(QLineEdit::Password);
    // Adding the fields to the layout makes them children of window, which deletes them when it
    // goes out of scope.
    layout->addWidget(plain);
    layout->addWidget(token);
    window.show();

    const QByteArray tree = WidgetTreeDump::shownWindows();
    EXPECT_TRUE(tree.contains("https://pelorin.example")) << tree.toStdString();
    EXPECT_FALSE(tree.contains("hx-secret-token")) << tree.toStdString();
    // The mask must be present, so leaving the field out of the dump would not pass.
    EXPECT_TRUE(tree.contains(token->displayText().toUtf8())) << tree.toStdString();
}

TEST(WidgetTreeDump, TheFileIsPrivateReplacedInOneRenameAndALinkAtItsNameIsNotFollowed)
{
    // With no bits masked, the 0600 below has to come from write() itself.
    const pelorin::test::ScopedUmask open(0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("widgets.json"));

    ASSERT_TRUE(WidgetTreeDump::write(path, "[1]"));
    EXPECT_EQ(readAll(path), "[1]");
    EXPECT_EQ(modeOf(path), 0600u);

    // A reader holding the old file (here: a second name for it) keeps a whole old tree.
    const QString old = dir.filePath(QStringLiteral("old"));
    // Both names share one inode, so writing in place would change "old" to [2] as well.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(old).constData()), 0);
    ASSERT_TRUE(WidgetTreeDump::write(path, "[2]"));
    EXPECT_EQ(readAll(path), "[2]");
    EXPECT_EQ(readAll(old), "[1]");

    // A link planted at the name is replaced; what it leads to stays as it was.
    const QString target = dir.filePath(QStringLiteral("target"));
    {
        // The inner scope closes the file and flushes its text before the steps that follow.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("untouched");
    }
    ::chmod(QFile::encodeName(target).constData(), 0644);
    // QFile::link does not overwrite, so the name must be free first.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(target, path));
    ASSERT_TRUE(WidgetTreeDump::write(path, "[3]"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readAll(path), "[3]");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(readAll(target), "untouched");
    // An unchanged mode shows that permissions were not set through the link either.
    EXPECT_EQ(modeOf(target), 0644u);

    // Nothing else is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("old"), QStringLiteral("target"), QStringLiteral("widgets.json")}));
}
