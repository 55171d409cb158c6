#pragma once

#include "platform/SettingsStore.h"

#include <QJsonValue>
#include <QSettings>
#include <memory>

namespace pelorin {

// A settings store kept in a JSON file through QSettings. Every value is written with its type, so
// booleans, integers, floating-point numbers, texts, byte data, lists and maps read back as they
// were written; the file is replaced atomically on every sync. A file that is not valid JSON reads
// as empty; a single unreadable value reads as absent. The file is 0600 after every sync, and the
// folders a sync makes for it are 0700, whatever the umask.
class FileSettingsStore final : public SettingsStore
{
public:
    explicit FileSettingsStore(const QString& path);

    QVariant object(const QString& key) const override;
    void setObject(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    std::optional<QString> sync() override;

    QString path() const { return m_settings->fileName(); }

    // <user configuration folder>/<app id>.json
    static QString standardPath();
    // The QSettings format that reads and writes the typed JSON files.
    static QSettings::Format format();

    // The typed JSON form of one value, and back (an invalid QVariant when it does not read).
    static QJsonValue encode(const QVariant& value);
    static QVariant decode(const QJsonValue& value);

private:
    static std::unique_ptr<QSettings> open(const QString& path);

    std::unique_ptr<QSettings> m_settings;
};

} // namespace pelorin
