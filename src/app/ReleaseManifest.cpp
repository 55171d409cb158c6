/*
 * Decodes a release manifest from JSON and turns a published file's name into its download URL.
 * artifactURL checks the name first, then has downloadsURL reduce the base URL to its downloads
 * folder, and joins the two. Bad input to either URL method gives an empty optional.
 */
#include "app/ReleaseManifest.h"

#include "client/PelorinURLBuilder.h"

namespace pelorin {

ReleaseManifest::Artifact ReleaseManifest::Artifact::decode(const JsonReader& reader)
{
    Artifact artifact;
    artifact.file = reader.required<QString>(QStringLiteral("file"));
    artifact.sha256 = reader.required<QString>(QStringLiteral("sha256"));
    artifact.bytes = reader.optional<qint64>(QStringLiteral("bytes"));
    artifact.signature = reader.optional<QString>(QStringLiteral("signature"));
    artifact.signer = reader.optional<QString>(QStringLiteral("signer"));
    return artifact;
}

ReleaseManifest ReleaseManifest::decode(const JsonReader& reader)
{
    ReleaseManifest manifest;
    manifest.bundleID = reader.required<QString>(QStringLiteral("bundle_id"));
    manifest.version = reader.required<QString>(QStringLiteral("version"));
    manifest.build = reader.optional<QString>(QStringLiteral("build"));
    manifest.zip = reader.required<Artifact>(QStringLiteral("zip"));
    manifest.dmg = reader.optional<Artifact>(QStringLiteral("dmg"));
    return manifest;
}

std::optional<QUrl> ReleaseManifest::downloadsURL(const QString& baseURL)
{
    QUrl url;
    try {
        url = PelorinURLBuilder(baseURL).baseURL();
    } catch (const URLBuilderError&) {
        return std::nullopt;
    }
    // The path is replaced, not extended: a base path of /app still ends as /downloads/.
    url.setPath(QStringLiteral("/downloads/"));
    url.setQuery(QString());
    url.setFragment(QString());
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

bool ReleaseManifest::isSafeFileName(const QString& file)
{
    // The leading dot is refused here because the loop below accepts dots, which would let ".."
    // through.
    if (file.isEmpty() || file.startsWith(QLatin1Char('.'))) {
        return false;
    }
    // Whole code points are tested, so a letter outside the basic plane is not judged as two
    // surrogate halves. "app-1.2.zip" passes; "a/b" fails at the slash.
    for (const char32_t c : file.toUcs4()) {
        if (c == U'-' || c == U'_' || c == U'.') {
            continue;
        }
        if (!QChar::isLetterOrNumber(c)) {
            return false;
        }
    }
    return true;
}

std::optional<QUrl> ReleaseManifest::artifactURL(const Artifact& artifact, const QString& baseURL)
{
    // This must come before the join, where a slash in the name would point into another folder.
    if (!isSafeFileName(artifact.file)) {
        return std::nullopt;
    }
    std::optional<QUrl> url = downloadsURL(baseURL);
    if (!url) {
        return std::nullopt;
    }
    url->setPath(QStringLiteral("/downloads/") + artifact.file);
    if (!url->isValid()) {
        return std::nullopt;
    }
    return url;
}

} // namespace pelorin
