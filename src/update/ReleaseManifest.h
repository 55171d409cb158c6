#pragma once

#include <QString>
#include <optional>

namespace pelorin {

// A published release as the deployment's release manifest describes it.
struct ReleaseManifest
{
    // One published file of the release.
    struct Artifact
    {
        // A file name under the deployment's downloads folder.
        QString file;
        // Hexadecimal SHA-256 of the file.
        QString sha256;
        std::optional<qint64> bytes;

        bool operator==(const Artifact&) const = default;
    };

    QString bundleID;
    // Dotted version ("1.4.2").
    QString version;
    std::optional<QString> build;
    // The least system version the release runs on, as the manifest states it (other desktops only).
    std::optional<QString> minimumMacOS;
    Artifact zip;
    std::optional<Artifact> dmg;

    bool operator==(const ReleaseManifest&) const = default;
};

} // namespace pelorin
