#pragma once

#include "platform/SettingsStore.h"

#include <QJsonValue>
#include <QVariantMap>

namespace pelorin {

// A settings store kept in a JSON file. Every value is written with its type, so booleans,
// integers, floating-point numbers, texts, byte data, lists and maps read back as they were
// written; the file is replaced atomically on every sync (through a link, its target is). A file
// that is not valid JSON reads as empty; a single unreadable value reads as absent. The file is
// 0600 after every sync, and the folders a sync makes for it are 0700, whatever the umask.
//
// A path that does not lead to a regular file (a fifo, device, socket or folder, directly or
// through a link, or a link to nothing) is left alone for the store's life: it is never opened in a
// way that could block, nothing is read from it, every sync is refused, and the log says why.
// (QSettings cannot keep to that: it opens the file, waiting on a fifo for good, as it is made.)
// So is a file larger than any the app writes, which would cost its memory and its start.
class FileSettingsStore final : public SettingsStore
{
public:
    explicit FileSettingsStore(const QString& path);

    QVariant object(const QString& key) const override;
    void setObject(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    std::optional<QString> sync() override;

    QString path() const { return m_path; }

    // The largest file read: the app's own settings take a few kilobytes (the most, the held
    // activity, is capped at 500 ids).
    static constexpr qint64 maximumSize = 1024 * 1024;

    // <user configuration folder>/<app id>.json
    static QString standardPath();

    // The typed JSON form of one value, and back (an invalid QVariant when it does not read).
    static QJsonValue encode(const QVariant& value);
    static QVariant decode(const QJsonValue& value);

private:
    void load();
    // Leaves the path alone from now on, and says why (the words after the path) in the log, once.
    void refuse(const char* why);

    QString m_path;
    QVariantMap m_values;
    // Why the path is left alone, when it does not lead to a regular file of a settings file's size.
    std::optional<QString> m_refusal;
};

} // namespace pelorin
