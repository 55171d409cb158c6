#pragma once

#include "core/JsonReader.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace pelorin {

// A published release, as the deployment's release manifest describes it.
struct ReleaseManifest
{
    // One published file under the deployment's downloads folder.
    struct Artifact
    {
        QString file;
        // Hexadecimal SHA-256 of the file, as published.
        QString sha256;
        // Carried, never compared with a download.
        std::optional<qint64> bytes;
        // Base64 of the Ed25519 signature over the file's bytes.
        std::optional<QString> signature;
        // Hexadecimal SHA-256 of the signer's raw public key.
        std::optional<QString> signer;

        static Artifact decode(const JsonReader& reader);
        bool operator==(const Artifact&) const = default;
    };

    QString bundleID;
    QString version;
    std::optional<QString> build;
    // The least system version of another desktop's builds: never read here.
    std::optional<QString> minimumMacOS;
    Artifact zip;
    std::optional<Artifact> dmg;

    // Unknown keys (the minimum system version among them) are ignored.
    static ReleaseManifest decode(const JsonReader& reader);

    // "<origin>/downloads/" of a base URL that the URL builder accepts (https, or http on a local
    // host; path, query, fragment and credentials dropped); nothing for any other.
    static std::optional<QUrl> downloadsURL(const QString& baseURL);
    // The published file's URL; nothing when the name is empty, starts with "." or holds anything
    // but letters, digits, "-", "_" and ".", or when the base URL is not usable.
    static std::optional<QUrl> artifactURL(const Artifact& artifact, const QString& baseURL);
    static bool isSafeFileName(const QString& file);

    bool operator==(const ReleaseManifest&) const = default;
};

} // namespace pelorin
