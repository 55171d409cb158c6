/*
 * Decides whether a release archive carries a valid Ed25519 signature from the expected key. Keys
 * and signatures arrive as base64 text and are decoded strictly to raw bytes; check compares the
 * fingerprint first, then passes the decoded signature to OpenSSL through verifyFile. The helpers
 * answer bad input with nothing or false, and check turns that into a thrown failure.
 */
#include "update/ReleaseSignature.h"

#include "core/BuildConfig.h"
#include "update/UpdateFailure.h"

#include <QCryptographicHash>
#include <QFile>
#include <memory>
#include <openssl/evp.h>

namespace pelorin {

std::optional<QByteArray> ReleaseSignature::strictBase64(const QString& text)
{
    // Must come before toLatin1, which would fold characters outside Latin-1 into a replacement
    // instead of failing.
    for (const QChar c : text) {
        if (c.unicode() > 0x7f) {
            return std::nullopt;
        }
    }
    const QByteArray encoded = text.toLatin1();
    // "QR==" carries stray low bits and would re-encode as "QQ==", so it is refused, as is "QQ"
    // without its padding.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // Re-encoding gives the input back only for its one canonical spelling.
    if (!decoded || decoded.decoded.toBase64() != encoded) {
        return std::nullopt;
    }
    return decoded.decoded;
}

std::optional<QByteArray> ReleaseSignature::publicKey(const QString& base64)
{
    std::optional<QByteArray> key = strictBase64(base64);
    if (!key || key->size() != publicKeySize) {
        return std::nullopt;
    }
    return key;
}

std::optional<QByteArray> ReleaseSignature::compiledKey()
{
    // Goes through the same decoding, so a malformed compiled key also counts as no key.
    return publicKey(QString::fromLatin1(build::signingKey));
}

QString ReleaseSignature::fingerprint(const QByteArray& publicKey)
{
    return QString::fromLatin1(QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).toHex());
}

bool ReleaseSignature::verifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey)
{
    if (signature.size() != signatureSize || publicKey.size() != publicKeySize) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Ed25519 signs the whole message at once; a mapping spares a copy of a large archive.
    const qint64 size = file.size();
    const uchar* bytes = nullptr;
    static const uchar empty = 0;
    // An empty file cannot be mapped, so a valid pointer with length 0 stands in for it.
    if (size > 0) {
        // The mapping lasts only as long as `file`, which therefore has to stay open until the
        // verification returns.
        bytes = file.map(0, size);
        if (!bytes) {
            return false;
        }
    } else {
        bytes = &empty;
    }

    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
                                    size_t(publicKey.size())),
        &EVP_PKEY_free);
    if (!key) {
        return false;
    }
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing; naming one makes the
    // initialisation fail.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // OpenSSL gives 0 for a mismatch and may give negative values for other errors, so only 1
    // counts as valid.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            size_t(signature.size()), bytes, size_t(size)) == 1;
}

void ReleaseSignature::check(const QString& path, const ReleaseManifest::Artifact& artifact,
                             const QByteArray& publicKey)
{
    if (!artifact.signer || *artifact.signer != fingerprint(publicKey)) {
        throw UpdateFailure::archive(UpdateFailure::otherSigner());
    }
    const std::optional<QByteArray> signature = artifact.signature ? strictBase64(*artifact.signature) : std::nullopt;
    // A file that cannot be opened or mapped ends here too, reported as a broken signature.
    if (!signature || signature->size() != signatureSize || !verifyFile(path, *signature, publicKey)) {
        throw UpdateFailure::archive(UpdateFailure::signatureBroken());
    }
}

} // namespace pelorin
