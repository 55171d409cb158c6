#pragma once

#include "app/ReleaseManifest.h"
#include "core/JsonReader.h"

#include <QString>
#include <QSysInfo>
#include <optional>

namespace pelorin {

// A self-contained copy of the app: a folder holding "bin/pelorin-helper" and the bundle info
// file "pelorin-bundle.json" (id, version, build, CPU architecture). Only such a copy can replace
// itself; a build tree never is one.
class AppBundle
{
public:
    AppBundle() = delete;

    struct Info
    {
        QString id;
        QString version;
        std::optional<QString> build;
        QString arch;

        static Info decode(const JsonReader& reader);
        bool operator==(const Info&) const = default;
    };

    static QString infoFileName() { return QStringLiteral("pelorin-bundle.json"); }
    static QString executableName() { return QStringLiteral("pelorin-helper"); }
    // Inside the bundle folder.
    static QString executablePath() { return QStringLiteral("bin/") + executableName(); }

    // The architecture this build was made for; the packaging writes the same value into the
    // bundle info file.
    static QString buildArchitecture() { return QSysInfo::buildCpuArchitecture(); }

    // The info file of the bundle at `root`; nothing when it is missing, too large or malformed.
    static std::optional<Info> readInfo(const QString& root);
    // Whether `folder` holds an info file and the executable (links are not followed for either).
    static bool looksLikeApp(const QString& folder);

    // The bundle folder of `executable` when it is "<root>/bin/pelorin-helper" and <root>'s info
    // file names `appID`.
    static std::optional<QString> rootOf(const QString& executable, const QString& appID);
    // The bundle the running process was started from, if any.
    static std::optional<QString> running();

    // The one top-level folder of an unpacked release that looks like an app; throws
    // UpdateFailure::archive("it holds no app") unless there is exactly one.
    static QString findSingleApp(const QString& unpacked);

    // The bundle checks of an unpacked app, in order: its id must equal `appID` and the
    // manifest's bundle id, and its architecture `arch` ("it is a different app"); its version
    // must equal the manifest's as text ("its version differs from the release information").
    static void check(const QString& app, const ReleaseManifest& manifest, const QString& appID, const QString& arch);
};

} // namespace pelorin
