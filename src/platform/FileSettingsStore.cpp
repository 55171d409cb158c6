#include "platform/FileSettingsStore.h"

#include "core/BuildConfig.h"
#include "platform/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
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

bool readTypedJson(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty()) {
        return true;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QVariant value = FileSettingsStore::decode(it.value());
        if (value.isValid()) {
            map.insert(it.key(), value);
        }
    }
    return true;
}

bool writeTypedJson(QIODevice& device, const QSettings::SettingsMap& map)
{
    QJsonObject object;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QJsonValue value = FileSettingsStore::encode(it.value());
        if (!value.isUndefined()) {
            object.insert(it.key(), value);
        }
    }
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return device.write(bytes) == bytes.size();
}

QJsonObject tagged(const QString& tag, const QJsonValue& value)
{
    return QJsonObject{{tag, value}};
}

// Makes the file 0600 before QSettings replaces it: the replacement takes the old file's mode, and
// a file it makes anew takes whatever the umask leaves of 0666. A missing file is made empty (which
// reads as no settings), a link is left to the chmod after the save.
void narrowBeforeSave(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}

} // namespace

FileSettingsStore::FileSettingsStore(const QString& path) : m_settings(open(path)) {}

std::unique_ptr<QSettings> FileSettingsStore::open(const QString& path)
{
    auto settings = std::make_unique<QSettings>(path, format());
    settings->setAtomicSyncRequired(true);
    settings->setFallbacksEnabled(false);
    return settings;
}

QVariant FileSettingsStore::object(const QString& key) const
{
    return m_settings->value(key);
}

void FileSettingsStore::setObject(const QString& key, const QVariant& value)
{
    const QVariant converted = canonical(value);
    if (!converted.isValid()) {
        m_settings->remove(key);
        return;
    }
    m_settings->setValue(key, converted);
}

void FileSettingsStore::remove(const QString& key)
{
    m_settings->remove(key);
}

std::optional<QString> FileSettingsStore::sync()
{
    if (m_settings->status() != QSettings::NoError) {
        // QSettings keeps its first error for good. A fresh one holding the same values lets this
        // sync say whether it worked.
        std::unique_ptr<QSettings> fresh = open(m_settings->fileName());
        const QStringList keys = m_settings->allKeys();
        for (const QString& key : fresh->allKeys()) {
            if (!keys.contains(key)) {
                fresh->remove(key);
            }
        }
        for (const QString& key : keys) {
            fresh->setValue(key, m_settings->value(key));
        }
        m_settings = std::move(fresh);
    }
    const QString path = m_settings->fileName();
    // Made here, private, before QSettings would make it with whatever modes the umask leaves; a
    // folder that cannot be made fails the sync below.
    PrivateFiles::makeFolder(QFileInfo(path).absolutePath());
    narrowBeforeSave(path);
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        return QStringLiteral("the file %1 could not be written").arg(path);
    }
    // And after: a file that QSettings could not narrow first (a link) leaves the save 0600 too.
    PrivateFiles::restrictFile(path);
    return std::nullopt;
}

QString FileSettingsStore::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           QString::fromLatin1(build::appID) + QStringLiteral(".json");
}

QSettings::Format FileSettingsStore::format()
{
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("json"), readTypedJson, writeTypedJson);
    return registered;
}

QJsonValue FileSettingsStore::encode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return tagged(boolTag, value.toBool());
    case QMetaType::LongLong:
        return tagged(integerTag, value.toLongLong());
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (!std::isfinite(number)) {
            return QJsonValue(QJsonValue::Undefined);
        }
        return tagged(realTag, number);
    }
    case QMetaType::QString:
        return tagged(textTag, value.toString());
    case QMetaType::QByteArray:
        return tagged(dataTag, QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& entry : value.toList()) {
            const QJsonValue encoded = encode(entry);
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
    if (!json.isObject() || json.toObject().size() != 1) {
        return {};
    }
    const QJsonObject object = json.toObject();
    const QString tag = object.constBegin().key();
    const QJsonValue value = object.constBegin().value();
    if (tag == boolTag && value.isBool()) {
        return value.toBool();
    }
    if (tag == integerTag && value.isDouble()) {
        // Whole numbers within 64 bits only; Qt keeps integers it parses exactly.
        const QVariant number = value.toVariant();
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
