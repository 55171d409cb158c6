#include "platform/FileSettingsStore.h"
#include "platform/MemorySettingsStore.h"
#include "support/ScopedUmask.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPoint>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace pelorin;

namespace {

QVariantMap sampleValues()
{
    return {
        {QStringLiteral("a.bool"), true},
        {QStringLiteral("a.int"), QVariant(qlonglong(9007199254740993))},
        {QStringLiteral("a.real"), 300.0},
        {QStringLiteral("a.fraction"), 0.25},
        {QStringLiteral("a.text"), QStringLiteral("30d ✓")},
        {QStringLiteral("a.data"), QByteArray("\x00\xff[\"x\"]", 7)},
        {QStringLiteral("a.list"), QVariantList{QStringLiteral("x"), qlonglong(2), false}},
        {QStringLiteral("a.map"), QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}},
    };
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

mode_t modeOf(const QString& path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

TEST(FileSettingsStore, EveryValueReadsBackWithItsTypeFromTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    const QVariantMap values = sampleValues();
    {
        FileSettingsStore store(path);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            store.setObject(it.key(), it.value());
        }
        store.setObject(QStringLiteral("a.small"), 22);
        store.setObject(QStringLiteral("a.names"), QStringList{QStringLiteral("p"), QStringLiteral("q")});
        store.sync();
    }

    const QJsonDocument document = QJsonDocument::fromJson(readAll(path));
    ASSERT_TRUE(document.isObject());

    FileSettingsStore reopened(path);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QVariant read = reopened.object(it.key());
        EXPECT_EQ(read.typeId(), it.value().typeId()) << it.key().toStdString();
        EXPECT_EQ(read, it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(reopened.object(QStringLiteral("a.small")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(reopened.object(QStringLiteral("a.names")),
              QVariant(QVariantList{QStringLiteral("p"), QStringLiteral("q")}));

    reopened.remove(QStringLiteral("a.text"));
    reopened.sync();
    EXPECT_FALSE(FileSettingsStore(path).object(QStringLiteral("a.text")).isValid());
    // Nothing but the file itself is left behind by the atomic replacement.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.json")});
}

TEST(FileSettingsStore, UnreadableFileOrValueReadsAsAbsent)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.json"));
    writeAll(broken, "{\"a\": {\"text\": \"x\"");
    EXPECT_FALSE(FileSettingsStore(broken).object(QStringLiteral("a")).isValid());

    // One bad value does not cost the others; a whole number is not taken for a real and back.
    const QString mixed = dir.filePath(QStringLiteral("mixed.json"));
    writeAll(mixed, R"({"good": {"text": "kept"}, "untagged": "x", "twoTags": {"text": "x", "bool": true},
                        "wrongType": {"bool": "yes"}, "fractionAsInt": {"int": 1.5},
                        "badData": {"data": "%%%"}, "badList": {"list": [{"text": "x"}, 3]}})");
    FileSettingsStore store(mixed);
    EXPECT_EQ(store.object(QStringLiteral("good")), QVariant(QStringLiteral("kept")));
    for (const char* key : {"untagged", "twoTags", "wrongType", "fractionAsInt", "badData", "badList"}) {
        EXPECT_FALSE(store.object(QString::fromLatin1(key)).isValid()) << key;
    }
}

TEST(FileSettingsStore, TheFileAndTheFoldersItMakesArePrivateWhateverTheUmask)
{
    const pelorin::test::ScopedUmask open(0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("config/pelorin"));
    const QString path = folder + QStringLiteral("/settings.json");
    {
        FileSettingsStore store(path);
        store.setObject(QStringLiteral("configuration.baseURL"), QStringLiteral("https://pelorin.example"));
        ASSERT_EQ(store.sync(), std::nullopt);
    }
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("config"))), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);

    // A file left wider (by hand, or by an earlier version) is narrowed at the next save.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    FileSettingsStore store(path);
    store.setObject(QStringLiteral("notifications.quietHoursEnabled"), true);
    ASSERT_EQ(store.sync(), std::nullopt);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(FileSettingsStore(path).text(QStringLiteral("configuration.baseURL")),
              QStringLiteral("https://pelorin.example"));
}

TEST(SettingsStore, TypedReadingsTakeOnlyTheirOwnKindOfValue)
{
    MemorySettingsStore store;
    const QVariantMap values = sampleValues();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        store.setObject(it.key(), it.value());
    }
    store.setObject(QStringLiteral("a.zero"), 0);
    store.setObject(QStringLiteral("a.numeric.text"), QStringLiteral("900"));

    EXPECT_EQ(store.text(QStringLiteral("a.text")), QStringLiteral("30d ✓"));
    EXPECT_EQ(store.text(QStringLiteral("a.data")), std::nullopt);
    EXPECT_EQ(store.text(QStringLiteral("a.bool")), std::nullopt);
    EXPECT_EQ(store.text(QStringLiteral("missing")), std::nullopt);

    EXPECT_EQ(store.number(QStringLiteral("a.real")), 300.0);
    EXPECT_EQ(store.number(QStringLiteral("a.int")), 9007199254740993.0);
    EXPECT_EQ(store.number(QStringLiteral("a.numeric.text")), 0);
    EXPECT_EQ(store.number(QStringLiteral("a.bool")), 0);
    EXPECT_EQ(store.number(QStringLiteral("missing")), 0);

    EXPECT_TRUE(store.boolean(QStringLiteral("a.bool")));
    EXPECT_TRUE(store.boolean(QStringLiteral("a.fraction")));
    EXPECT_FALSE(store.boolean(QStringLiteral("a.zero")));
    EXPECT_FALSE(store.boolean(QStringLiteral("a.text")));
    EXPECT_FALSE(store.boolean(QStringLiteral("missing")));

    EXPECT_EQ(store.data(QStringLiteral("a.data")), QByteArray("\x00\xff[\"x\"]", 7));
    EXPECT_EQ(store.data(QStringLiteral("a.text")), std::nullopt);

    // A value of a type no store keeps removes the key instead of storing something else.
    store.setObject(QStringLiteral("a.text"), QVariant(QPoint(1, 2)));
    EXPECT_FALSE(store.object(QStringLiteral("a.text")).isValid());
}
