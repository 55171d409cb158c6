/*
 * Recognises installed and freshly unpacked copies of the app by their folder layout and info
 * file. readInfo() is the base: rootOf() uses it to confirm the bundle around an executable, and
 * check() uses it to compare an unpacked app with the release. For an update findSingleApp() comes
 * first and its result goes to check(), because the search looks only at which files exist and not
 * at what they say.
 */
#include "update/AppBundle.h"

#include "core/BuildConfig.h"
#include "update/UpdateFailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pelorin {

namespace {

// A real bundle info file is a few hundred bytes.
constexpr qint64 infoFileLimit = 64 * 1024;

bool isPlainFile(const QString& path)
{
    // exists() and isFile() describe a link's target, so the separate link test is what refuses a
    // link to a regular file.
    const QFileInfo info(path);
    return info.exists() && !info.isSymLink() && info.isFile();
}

} // namespace

AppBundle::Info AppBundle::Info::decode(const JsonReader& reader)
{
    Info info;
    info.id = reader.required<QString>(QStringLiteral("id"));
    info.version = reader.required<QString>(QStringLiteral("version"));
    info.build = reader.optional<QString>(QStringLiteral("build"));
    info.arch = reader.required<QString>(QStringLiteral("arch"));
    return info;
}

std::optional<AppBundle::Info> AppBundle::readInfo(const QString& root)
{
    const QString path = root + QLatin1Char('/') + infoFileName();
    if (!isPlainFile(path)) {
        return std::nullopt;
    }
    QFile file(path);
    // A file of exactly 65536 bytes still passes. The read below has the same cap, so a file that
    // grows after this test cannot bring in more.
    if (!file.open(QIODevice::ReadOnly) || file.size() > infoFileLimit) {
        return std::nullopt;
    }
    try {
        return JsonReader::decodeBody<Info>(file.read(infoFileLimit));
    } catch (const Error&) {
        return std::nullopt;
    }
}

bool AppBundle::looksLikeApp(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() && !info.isSymLink() && isPlainFile(folder + QLatin1Char('/') + infoFileName()) &&
           isPlainFile(folder + QLatin1Char('/') + executablePath());
}

std::optional<QString> AppBundle::rootOf(const QString& executable, const QString& appID)
{
    const QFileInfo file(executable);
    if (executable.isEmpty() || file.fileName() != executableName()) {
        return std::nullopt;
    }
    const QDir bin = file.absoluteDir();
    if (bin.dirName() != QLatin1String("bin")) {
        return std::nullopt;
    }
    // Goes up one level from bin: "/opt/app/bin/pelorin-helper" gives "/opt/app".
    const QString root = QFileInfo(bin.absolutePath()).absolutePath();
    const std::optional<Info> info = readInfo(root);
    if (!info || info->id != appID) {
        return std::nullopt;
    }
    return QDir::cleanPath(root);
}

std::optional<QString> AppBundle::running()
{
    return rootOf(QCoreApplication::applicationFilePath(), QString::fromUtf8(build::appID));
}

QString AppBundle::findSingleApp(const QString& unpacked)
{
    const QDir folder(unpacked);
    QString found;
    int count = 0;
    // Hidden folders are searched too. Folders that do not look like an app are passed over and do
    // not count against the single match.
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        const QString candidate = folder.filePath(name);
        if (looksLikeApp(candidate)) {
            found = candidate;
            ++count;
        }
    }
    if (count != 1) {
        throw UpdateFailure::archive(UpdateFailure::holdsNoApp());
    }
    return found;
}

void AppBundle::check(const QString& app, const ReleaseManifest& manifest, const QString& appID, const QString& arch)
{
    const std::optional<Info> info = readInfo(app);
    // A missing or unreadable info file is reported as a different app too.
    if (!info || info->id != appID || appID != manifest.bundleID || info->arch != arch) {
        throw UpdateFailure::archive(UpdateFailure::differentApp());
    }
    // "1.2" and "1.2.0" count as different versions here.
    if (info->version != manifest.version) {
        throw UpdateFailure::archive(UpdateFailure::versionDiffers());
    }
}

} // namespace pelorin
