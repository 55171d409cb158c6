/*
 * Builds the inputs of the update tests: Ed25519 keys and signatures, zips with ordinary or
 * falsified headers, and bundle folders with a fake executable. makeZip first lets libarchive
 * write a well-formed archive into memory and then patches the finished bytes, because forceType
 * and forceSize find their entry through the central directory, which comes last. bundleEntries
 * and writeBundle take the info JSON and the script from the same helpers, so a zipped bundle and
 * one on disk agree on both. The fake script hands over to the real app found by appExecutable, so
 * tests that run the swap need that app built.
 */
#include "UpdateFixtures.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdexcept>
#include <sys/stat.h>

namespace pelorin::test {

// Keeps the OpenSSL type out of the header, which only declares Key. The unique_ptr deletes this
// struct but not the key it points to; the destructor of TestKeyPair does that.
struct TestKeyPair::Key
{
    EVP_PKEY* pkey = nullptr;
};

TestKeyPair::TestKeyPair() : m_key(std::make_unique<Key>())
{
    // The two nulls pick the default library context and default property query.
    m_key->pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!m_key->pkey) {
        throw std::runtime_error("no Ed25519 key");
    }
}

// Defined here because the unique_ptr can only delete Key where its definition is known.
TestKeyPair::~TestKeyPair()
{
    EVP_PKEY_free(m_key->pkey);
}

QByteArray TestKeyPair::publicKey() const
{
    // A raw Ed25519 public key is 32 bytes. The size goes in as the room available and comes back
    // as the length written.
    QByteArray key(32, '\0');
    size_t size = size_t(key.size());
    EVP_PKEY_get_raw_public_key(m_key->pkey, reinterpret_cast<unsigned char*>(key.data()), &size);
    return key;
}

// Ed25519 signs the whole message in one call and hashes it itself, so no digest is named and
// EVP_DigestSign is used instead of update and final steps. The result is the raw 64-byte
// signature.
QByteArray TestKeyPair::sign(const QByteArray& message) const
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    QByteArray signature(64, '\0');
    size_t size = size_t(signature.size());
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key->pkey);
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
    EVP_MD_CTX_free(context);
    return signature;
}

void TestKeyPair::writePrivateKey(const QString& path) const
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    // The null cipher leaves the PEM unencrypted, so it can be read without a passphrase.
    PEM_write_PrivateKey(file, m_key->pkey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
}

// The kind stays at its default, file.
ZipEntry ZipEntry::file(QString path, QByteArray data, int mode)
{
    ZipEntry entry;
    entry.path = std::move(path);
    entry.data = std::move(data);
    entry.mode = mode;
    return entry;
}

ZipEntry ZipEntry::folder(QString path)
{
    ZipEntry entry;
    entry.path = std::move(path);
    entry.kind = Kind::folder;
    entry.mode = 0755;
    return entry;
}

// The target is kept as written and is not resolved, so a test can also make links that lead
// nowhere or out of the bundle.
ZipEntry ZipEntry::link(QString path, QString target)
{
    ZipEntry entry;
    entry.path = std::move(path);
    entry.kind = Kind::link;
    entry.mode = 0777;
    entry.target = std::move(target);
    return entry;
}

namespace {

// The write callback that makeZip gives libarchive. Returning the full length says that all bytes
// were taken; a smaller number would make libarchive offer the rest again.
la_ssize_t appendTo(struct archive*, void* data, const void* buffer, size_t length)
{
    static_cast<QByteArray*>(data)->append(static_cast<const char*>(buffer), qsizetype(length));
    return la_ssize_t(length);
}

// Reads two bytes, low one first: 34 12 gives 0x1234. The casts to quint8 keep a byte of 0x80 or
// more from being read as negative.
quint16 le16(const QByteArray& bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
}

// Rewrites the Unix mode in the central directory record of the entry named `name`.
void forceType(QByteArray& zip, const QByteArray& name, int type, int mode)
{
    const QByteArray signature("PK\x01\x02", 4);
    for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
        const quint16 nameLength = le16(zip, at + 28);
        // A central directory record has 46 fixed bytes before the name, and the name's length is
        // at offset 28. Comparing the name also passes over signature bytes that merely occur in
        // packed data.
        if (zip.mid(at + 46, nameLength) != name) {
            continue;
        }
        zip[at + 5] = char(3); // made on Unix
        // The Unix mode sits in the upper half of the external attributes. A fifo (0x1000) with
        // mode 0644 (0x1A4) gives 0x11A40000, stored as 00 00 A4 11.
        const quint32 attributes = quint32(type | mode) << 16;
        for (int i = 0; i < 4; ++i) {
            zip[at + 38 + i] = char((attributes >> (8 * i)) & 0xff);
        }
        return;
    }
    throw std::runtime_error("entry not found");
}

// Writes the low byte first: 0x01020304 becomes 04 03 02 01.
void putLe32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
    }
}

// Rewrites the unpacked size of the entry named `name` in its central directory record and, when
// it gives one, in its local header.
void forceSize(QByteArray& zip, const QByteArray& name, quint32 size)
{
    const QByteArray central("PK\x01\x02", 4);
    for (qsizetype at = zip.indexOf(central); at >= 0; at = zip.indexOf(central, at + 4)) {
        const quint16 nameLength = le16(zip, at + 28);
        if (zip.mid(at + 46, nameLength) != name) {
            continue;
        }
        putLe32(zip, at + 24, size);
        // Offset 42 holds where the entry's local header starts, counted from the start of the
        // archive, which here is the first byte of the array.
        const qsizetype local =
            qsizetype(quint32(quint8(zip[at + 42])) | (quint32(quint8(zip[at + 43])) << 8) |
                      (quint32(quint8(zip[at + 44])) << 16) | (quint32(quint8(zip[at + 45])) << 24));
        // The local size at offset 22 is read as two halves. Zero is left alone: the writer may
        // put the sizes after the data instead, and then the header carries none.
        if (le16(zip, local + 22) != 0 || le16(zip, local + 24) != 0) {
            putLe32(zip, local + 22, size);
        }
        return;
    }
    throw std::runtime_error("entry not found");
}

} // namespace

// Writes the entries in the order given and throws when libarchive does not take a header. Forced
// values go in afterwards, by name, so with two entries of one name the first record gets them.
QByteArray makeZip(const QList<ZipEntry>& entries)
{
    QByteArray zip;
    struct archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    // The callback appends to this array through its address, so it has to stay in place until the
    // writer is closed.
    archive_write_open(writer, &zip, nullptr, appendTo, nullptr);
    for (const ZipEntry& item : entries) {
        struct archive_entry* entry = archive_entry_new();
        const QByteArray path = item.path.toUtf8();
        archive_entry_set_pathname(entry, path.constData());
        // A fixed time keeps the headers independent of when the test runs.
        archive_entry_set_mtime(entry, 1'700'000'000, 0);
        switch (item.kind) {
        case ZipEntry::Kind::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, item.data.size());
            break;
        case ZipEntry::Kind::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ZipEntry::Kind::link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.target.toUtf8().constData());
            break;
        }
        // Sets the permission bits alone; the type chosen above stays.
        archive_entry_set_perm(entry, mode_t(item.mode));
        if (archive_write_header(writer, entry) != ARCHIVE_OK) {
            throw std::runtime_error(archive_error_string(writer));
        }
        if (item.kind == ZipEntry::Kind::file && !item.data.isEmpty()) {
            archive_write_data(writer, item.data.constData(), size_t(item.data.size()));
        }
        archive_entry_free(entry);
    }
    // Closing writes the central directory, so the patches below cannot come earlier.
    archive_write_close(writer);
    archive_write_free(writer);
    for (const ZipEntry& item : entries) {
        if (item.forcedType != 0) {
            forceType(zip, item.path.toUtf8(), item.forcedType, item.mode);
        }
        // Zero is a size that can be forced, which is why -1 stands for none.
        if (item.forcedSize >= 0) {
            forceSize(zip, item.path.toUtf8(), quint32(item.forcedSize));
        }
    }
    return zip;
}

QString appExecutable()
{
    // The test programs sit in <build>/tests, the app in <build>/src.
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../src"))
        .absoluteFilePath(QStringLiteral("pelorin-helper"));
}

// The app's path goes between single quotes in the script, so a quote inside it is closed, escaped
// and reopened: it's becomes it'\''s.
QByteArray fakeExecutable()
{
    QByteArray app = QFile::encodeName(appExecutable());
    app.replace('\'', "'\\''");
    // exec replaces the shell, so the app runs under the same process id. For
    // /t/App/bin/pelorin-helper the last line writes to /t/App/bin/../../started, which is
    // /t/started.
    return "#!/bin/sh\nif [ \"$1\" = --swap ]; then exec '" + app + "' \"$@\"; fi\n" +
           QByteArrayLiteral("printf '%s\\n' \"$0\" > \"$(dirname \"$0\")/../../started\"\n");
}

static QByteArray infoJson(const QString& id, const QString& version, const QString& arch)
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("build"), QStringLiteral("7")},
                       {QStringLiteral("arch"), arch}};
    return QJsonDocument(object).toJson();
}

// Folders come before what they hold. The link's target counts from share/, so ../bin is the
// bundle's own bin folder.
QList<ZipEntry> bundleEntries(const QString& root, const QString& id, const QString& version, const QString& arch)
{
    return {
        ZipEntry::folder(root + QLatin1Char('/')),
        ZipEntry::file(root + QStringLiteral("/pelorin-bundle.json"), infoJson(id, version, arch)),
        ZipEntry::folder(root + QStringLiteral("/bin/")),
        ZipEntry::file(root + QStringLiteral("/bin/pelorin-helper"), fakeExecutable(), 0755),
        ZipEntry::folder(root + QStringLiteral("/share/")),
        ZipEntry::link(root + QStringLiteral("/share/current"), QStringLiteral("../bin")),
    };
}

// Unlike bundleEntries, this makes no share folder and no link.
void writeBundle(const QString& root, const QString& id, const QString& version, const QString& arch)
{
    QDir().mkpath(root + QStringLiteral("/bin"));
    QFile info(root + QStringLiteral("/pelorin-bundle.json"));
    info.open(QIODevice::WriteOnly);
    info.write(infoJson(id, version, arch));
    info.close();
    QFile executable(root + QStringLiteral("/bin/pelorin-helper"));
    executable.open(QIODevice::WriteOnly);
    executable.write(fakeExecutable());
    executable.close();
    // Mode 0755: without the execute bits the script could not be started. The file is closed
    // first, since Linux refuses to run a file that is open for writing.
    executable.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                              QFileDevice::ExeOther);
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace pelorin::test
