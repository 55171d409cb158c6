#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace pelorin::test {

// An Ed25519 key pair made for one test.
class TestKeyPair
{
public:
    TestKeyPair();
    ~TestKeyPair();
    TestKeyPair(const TestKeyPair&) = delete;
    TestKeyPair& operator=(const TestKeyPair&) = delete;

    QByteArray publicKey() const;
    QByteArray sign(const QByteArray& message) const;
    // The private key in PEM, as the signing tool reads it.
    void writePrivateKey(const QString& path) const;

private:
    struct Key;
    std::unique_ptr<Key> m_key;
};

// One entry of a zip made in a test.
struct ZipEntry
{
    enum class Kind
    {
        file,
        folder,
        link,
    };
    QString path;
    Kind kind = Kind::file;
    QByteArray data; // a file's contents
    int mode = 0644; // permission bits
    QString target;  // a link's target
    // Written into the central directory in place of the entry's type, for types the zip writer
    // refuses (fifos, devices): S_IFIFO, S_IFCHR, ...
    int forcedType = 0;
    // Written into the headers in place of the entry's true unpacked size, when set.
    qint64 forcedSize = -1;

    static ZipEntry file(QString path, QByteArray data, int mode = 0644);
    static ZipEntry folder(QString path);
    static ZipEntry link(QString path, QString target);
};

QByteArray makeZip(const QList<ZipEntry>& entries);

// The entries of a bundle folder named `root` at the top of a release zip.
QList<ZipEntry> bundleEntries(const QString& root, const QString& id, const QString& version, const QString& arch);

// The app built beside the tests, whose swap mode the fake executables hand the swap to.
QString appExecutable();
// The fake executable: a shell script that, started in the swap mode, becomes the real app in it,
// and otherwise writes its own path into the file "started" in the folder that holds its bundle.
QByteArray fakeExecutable();

// Writes a bundle folder on disk (info file and fake executable).
void writeBundle(const QString& root, const QString& id, const QString& version, const QString& arch);

QString sha256Hex(const QByteArray& bytes);

} // namespace pelorin::test
