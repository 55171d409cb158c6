#pragma once

#include "app/ReleaseManifest.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace pelorin {

// The Ed25519 signature of a release archive and the signer's fingerprint (the lower-case
// hexadecimal SHA-256 of the raw 32-byte public key).
class ReleaseSignature
{
public:
    ReleaseSignature() = delete;

    static constexpr qsizetype publicKeySize = 32;
    static constexpr qsizetype signatureSize = 64;

    // Canonical base64 only (padding included, no blanks); nothing for anything else.
    static std::optional<QByteArray> strictBase64(const QString& text);
    // The raw public key in `base64`, when it decodes to exactly 32 bytes.
    static std::optional<QByteArray> publicKey(const QString& base64);
    // The key this build trusts (PELORIN_SIGNING_KEY); nothing in a build without one.
    static std::optional<QByteArray> compiledKey();
    static QString fingerprint(const QByteArray& publicKey);

    // Whether `signature` (64 raw bytes) is valid over the file's bytes for `publicKey`.
    static bool verifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey);

    // The signer test of an archive, in this order: the artifact's signer must be the fingerprint
    // of `publicKey` ("it is signed by someone else"), then its signature must decode to 64 bytes
    // and be valid over the file ("its code signature is not intact"). Throws UpdateFailure.
    static void check(const QString& path, const ReleaseManifest::Artifact& artifact, const QByteArray& publicKey);
};

} // namespace pelorin
