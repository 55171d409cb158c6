/*
 * Keeps the settings in a map that the constructor loads from a JSON file and sync() writes back
 * whole. Reading, setting and removing touch memory only, so a change is lost unless sync()
 * follows. encode() and decode() mirror each other and wrap each value in an object naming its
 * type. Once refuse() has recorded a reason, each later sync() returns it and leaves the file
 * alone, while the values in memory stay usable.
 */
#include "platform/FileSettingsStore.h"

#include "core/BuildConfig.h"
#include "platform/LogCategories.h"
#include "platform/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorin {

namespace {

// Each value is a one-key object naming its type, so that, say, 300 written as a floating-point
// number does not come back as an integer and byte data does not come back as text.
const QString boolTag = QStringLiteral("bool");
const QString integerTag = QStringLiteral("int");
const QString realTag = QStringLiteral("real");
const QString textTag = QStringLiteral("text");
const QString dataTag = QStringLiteral("data");
const QString listTag = QStringLiteral("list");
const QString mapTag = QStringLiteral("map");

QVariantMap readTypedJson(const QByteArray& bytes)
{
    QVariantMap map;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Text that does not parse, or whose top level is not an object, reads as no settings at all.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return map;
    }
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QVariant value = FileSettingsStore::decode(it.value());
        // An entry that cannot be decoded is left out alone; the others are kept.
        if (value.isValid()) {
            map.insert(it.key(), value);
        }
    }
    return map;
}

QByteArray writeTypedJson(const QVariantMap& map)
{
    QJsonObject object;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QJsonValue value = FileSettingsStore::encode(it.value());
        if (!value.isUndefined()) {
            object.insert(it.key(), value);
        }
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QJsonObject tagged(const QString& tag, const QJsonValue& value)
{
    return QJsonObject{{tag, value}};
}

// Reads to the end, or to one byte past the largest settings file.
bool readAll(int fd, QByteArray& bytes)
{
    char buffer[16384];
    // The size is tested before each read, so the result can pass the maximum by up to one buffer.
    // The true returned then only means that no read failed, and the caller has to compare the
    // size.
    while (bytes.size() <= FileSettingsStore::maximumSize) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) {
            return true;
        }
        if (count < 0) {
            // A signal interrupted the read before any data came, so it is repeated.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.append(buffer, qsizetype(count));
    }
    return true;
}

const char notRegular[] = "is not a regular file";
const char tooLarge[] = "is larger than a settings file can be";

} // namespace

FileSettingsStore::FileSettingsStore(const QString& path) : m_path(path)
{
    load();
}

void FileSettingsStore::refuse(const char* why)
{
    // The first reason stays, and the warning is logged once for each store.
    if (m_refusal) {
        return;
    }
    m_refusal = m_path + QLatin1Char(' ') + QLatin1String(why);
    qCWarning(lcPlatform, "the settings file %s %s: it is neither read nor written", qUtf8Printable(m_path), why);
}

void FileSettingsStore::load()
{
    // Looked at before it is opened, so that nothing but a regular file is ever opened; whatever
    // comes in between is opened without waiting (a fifo would wait for a writer) and looked at again.
    const std::optional<QString> file = PrivateFiles::regularFileAt(m_path);
    if (!file) {
        refuse(notRegular);
        return;
    }
    // O_NOCTTY keeps a terminal from becoming the process's controlling one, and O_CLOEXEC keeps
    // the descriptor out of programs the app starts.
    const int fd = ::open(QFile::encodeName(*file).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Opening a socket fails with ENXIO. Other failures, such as a file that does not exist
        // yet, leave the store empty but not refused, so that a later sync() may still write.
        if (errno == ENXIO) {
            refuse(notRegular);
        }
        return;
    }
    struct stat status = {};
    QByteArray bytes;
    // Asks the open descriptor, not the path, so the answer is about the very file that will be
    // read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        refuse(notRegular);
    } else if (status.st_size > maximumSize) {
        refuse(tooLarge);
    } else if (readAll(fd, bytes)) {
        // Checked again: it may have grown while it was read.
        if (bytes.size() > maximumSize) {
            refuse(tooLarge);
        } else {
            m_values = readTypedJson(bytes);
        }
    }
    ::close(fd);
}

QVariant FileSettingsStore::object(const QString& key) const
{
    return m_values.value(key);
}

void FileSettingsStore::setObject(const QString& key, const QVariant& value)
{
    const QVariant converted = canonical(value);
    // A value that has no canonical form removes the key, so the old value does not linger.
    if (!converted.isValid()) {
        m_values.remove(key);
        return;
    }
    m_values.insert(key, converted);
}

void FileSettingsStore::remove(const QString& key)
{
    m_values.remove(key);
}

std::optional<QString> FileSettingsStore::sync()
{
    if (m_refusal) {
        return m_refusal;
    }
    // Through a link the file it names is replaced, and the link stays.
    const std::optional<QString> target = PrivateFiles::regularFileAt(m_path);
    // The path may have changed since loading, so it is looked at on each save. A refusal here is
    // as lasting as one from load().
    if (!target) {
        refuse(notRegular);
        return m_refusal;
    }
    const QString failure = QStringLiteral("the file %1 could not be written").arg(m_path);
    // Made here, private, whatever the umask; a folder that cannot be made fails the save.
    if (PrivateFiles::makeFolder(QFileInfo(*target).absolutePath())) {
        return failure;
    }
    // Like makeFolder() above, this returns something only on failure.
    if (PrivateFiles::replaceFile(*target, writeTypedJson(m_values))) {
        return failure;
    }
    return std::nullopt;
}

QString FileSettingsStore::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           QString::fromLatin1(build::appID) + QStringLiteral(".json");
}

// Gives Undefined for a type without a tag, which callers must check for. A plain int is such a
// type: integers have to arrive as 64-bit values.
QJsonValue FileSettingsStore::encode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return tagged(boolTag, value.toBool());
    case QMetaType::LongLong:
        return tagged(integerTag, value.toLongLong());
    case QMetaType::Double: {
        const double number = value.toDouble();
        // JSON has no way to write infinity or NaN.
        if (!std::isfinite(number)) {
            return QJsonValue(QJsonValue::Undefined);
        }
        return tagged(realTag, number);
    }
    case QMetaType::QString:
        return tagged(textTag, value.toString());
    case QMetaType::QByteArray:
        // JSON strings hold text and not arbitrary bytes, hence Base64.
        return tagged(dataTag, QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& entry : value.toList()) {
            const QJsonValue encoded = encode(entry);
            // One entry that cannot be written voids the whole list, since leaving it out would
            // shift the entries after it. Maps follow the same rule.
            if (encoded.isUndefined()) {
                return encoded;
            }
            array.append(encoded);
        }
        return tagged(listTag, array);
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            const QJsonValue encoded = encode(it.value());
            if (encoded.isUndefined()) {
                return encoded;
            }
            object.insert(it.key(), encoded);
        }
        return tagged(mapTag, object);
    }
    default:
        return QJsonValue(QJsonValue::Undefined);
    }
}

QVariant FileSettingsStore::decode(const QJsonValue& json)
{
    // Exactly one key is expected, the tag; an object with none or several is no value of this
    // format.
    if (!json.isObject() || json.toObject().size() != 1) {
        return {};
    }
    const QJsonObject object = json.toObject();
    const QString tag = object.constBegin().key();
    const QJsonValue value = object.constBegin().value();
    // The tag and the JSON type must agree: {"bool": 1} matches no branch and ends as an invalid
    // value.
    if (tag == boolTag && value.isBool()) {
        return value.toBool();
    }
    if (tag == integerTag && value.isDouble()) {
        // Whole numbers within 64 bits only; Qt keeps integers it parses exactly.
        const QVariant number = value.toVariant();
        // {"int": 300} comes back as a 64-bit integer, while {"int": 1.5} becomes a double here
        // and is rejected.
        if (number.typeId() == QMetaType::LongLong) {
            return number;
        }
        return {};
    }
    if (tag == realTag && value.isDouble()) {
        return value.toDouble();
    }
    if (tag == textTag && value.isString()) {
        return value.toString();
    }
    if (tag == dataTag && value.isString()) {
        // Decoding is strict because the lenient mode skips bad characters and would return
        // different bytes without a sign of it.
        const auto decoded =
            QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            return {};
        }
        return *decoded;
    }
    if (tag == listTag && value.isArray()) {
        QVariantList list;
        for (const QJsonValue& entry : value.toArray()) {
            const QVariant decoded = decode(entry);
            // As in encode(), one bad entry voids the list around it, at whatever depth it sits.
            if (!decoded.isValid()) {
                return {};
            }
            list.append(decoded);
        }
        return list;
    }
    if (tag == mapTag && value.isObject()) {
        QVariantMap map;
        const QJsonObject entries = value.toObject();
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            const QVariant decoded = decode(it.value());
            // Nested maps are all or nothing too; only the top level, in readTypedJson(), drops
            // single entries.
            if (!decoded.isValid()) {
                return {};
            }
            map.insert(it.key(), decoded);
        }
        return map;
    }
    return {};
}

} // namespace pelorin
