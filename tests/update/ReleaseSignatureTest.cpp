#include "update/ReleaseSignature.h"

#include "UpdateFixtures.h"
#include "core/BuildConfig.h"
#include "update/UpdateFailure.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;

namespace {

QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath(QStringLiteral("app.zip"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

// The failure reason of the signer check, or "" when it passes.
QString outcome(const QString& path, const ReleaseManifest::Artifact& artifact, const QByteArray& key)
{
    try {
        ReleaseSignature::check(path, artifact, key);
        return {};
    } catch (const UpdateFailure& failure) {
        EXPECT_EQ(failure.kind(), UpdateFailure::Kind::archive);
        return failure.reason();
    }
}

} // namespace

TEST(ReleaseSignature, SignerThenSignatureOverTheArchiveBytes)
{
    const TestKeyPair signer;
    const TestKeyPair stranger;
    QTemporaryDir dir;
    const QByteArray zip = makeZip({ZipEntry::file(QStringLiteral("a/b"), QByteArrayLiteral("release"))});
    const QString path = writeFile(dir, zip);
    const QString signature = QString::fromLatin1(signer.sign(zip).toBase64());
    const QString fingerprint = ReleaseSignature::fingerprint(signer.publicKey());

    QByteArray changed = zip;
    changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 1);
    const QString changedPath = dir.filePath(QStringLiteral("changed.zip"));
    {
        QFile file(changedPath);
        file.open(QIODevice::WriteOnly);
        file.write(changed);
    }

    ReleaseManifest::Artifact artifact{QStringLiteral("app.zip"), sha256Hex(zip), std::nullopt, signature, fingerprint};
    const QString intact;
    const QString broken = UpdateFailure::signatureBroken();
    const QString other = UpdateFailure::otherSigner();

    EXPECT_EQ(outcome(path, artifact, signer.publicKey()), intact);
    EXPECT_EQ(outcome(changedPath, artifact, signer.publicKey()), broken);
    // Signed by another key, and named as that key's: the fingerprint is not ours.
    {
        auto foreign = artifact;
        foreign.signature = QString::fromLatin1(stranger.sign(zip).toBase64());
        foreign.signer = ReleaseSignature::fingerprint(stranger.publicKey());
        EXPECT_EQ(outcome(path, foreign, signer.publicKey()), other);
        // Naming our fingerprint does not make another key's signature valid.
        foreign.signer = fingerprint;
        EXPECT_EQ(outcome(path, foreign, signer.publicKey()), broken);
    }
    struct Case
    {
        const char* name;
        std::optional<QString> signature;
        std::optional<QString> signer;
        QString reason;
    };
    const QByteArray raw = QByteArray::fromBase64(signature.toLatin1());
    const Case cases[] = {
        {"no signer", signature, std::nullopt, other},
        {"upper-case signer", signature, fingerprint.toUpper(), other},
        {"no signature", std::nullopt, fingerprint, broken},
        {"63 bytes", QString::fromLatin1(raw.first(63).toBase64()), fingerprint, broken},
        {"65 bytes", QString::fromLatin1((raw + 'x').toBase64()), fingerprint, broken},
        {"blank inside", signature.left(10) + QLatin1Char(' ') + signature.mid(10), fingerprint, broken},
        {"no padding", QString::fromLatin1(raw.toBase64(QByteArray::OmitTrailingEquals)), fingerprint, broken},
    };
    for (const Case& c : cases) {
        auto edited = artifact;
        edited.signature = c.signature;
        edited.signer = c.signer;
        EXPECT_EQ(outcome(path, edited, signer.publicKey()), c.reason) << c.name;
    }
}

TEST(ReleaseSignature, PublicKeysDecodeStrictly)
{
    const TestKeyPair pair;
    const QString base64 = QString::fromLatin1(pair.publicKey().toBase64());
    EXPECT_EQ(ReleaseSignature::publicKey(base64), pair.publicKey());
    EXPECT_FALSE(ReleaseSignature::publicKey(QString()));
    EXPECT_FALSE(ReleaseSignature::publicKey(base64 + QLatin1Char('\n')));
    EXPECT_FALSE(ReleaseSignature::publicKey(base64.chopped(1)));
    EXPECT_FALSE(ReleaseSignature::publicKey(QString::fromLatin1(pair.publicKey().first(31).toBase64())));
    // A build configured without a key can never accept a release.
    if (QByteArray(build::signingKey).isEmpty()) {
        EXPECT_FALSE(ReleaseSignature::compiledKey());
    }
}

#ifdef PELORIN_SIGN_RELEASE_TOOL
TEST(ReleaseSignature, TheSigningToolMakesWhatTheAppAccepts)
{
    const TestKeyPair pair;
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    pair.writePrivateKey(key);
    const QByteArray zip = makeZip({ZipEntry::file(QStringLiteral("a"), QByteArrayLiteral("b"))});
    const QString path = writeFile(dir, zip);

    const auto run = [](const QStringList& arguments) {
        QProcess tool;
        tool.start(QStringLiteral(PELORIN_SIGN_RELEASE_TOOL), arguments);
        EXPECT_TRUE(tool.waitForFinished(30'000));
        EXPECT_EQ(tool.exitCode(), 0);
        return QString::fromLatin1(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    EXPECT_EQ(run({QStringLiteral("--public-key"), key}),
              QStringList{QString::fromLatin1(pair.publicKey().toBase64())});
    const QStringList lines = run({key, path});
    ASSERT_EQ(lines.size(), 2);
    ASSERT_TRUE(lines[0].startsWith(QStringLiteral("signature ")));
    ASSERT_TRUE(lines[1].startsWith(QStringLiteral("signer ")));
    const ReleaseManifest::Artifact artifact{QStringLiteral("app.zip"), sha256Hex(zip), std::nullopt, lines[0].mid(10),
                                             lines[1].mid(7)};
    EXPECT_EQ(outcome(path, artifact, pair.publicKey()), QString());
}
#endif
