#pragma once

#include "core/Error.h"

#include <QString>

namespace pelorin {

// A file or folder operation failed; the message is the system's own text.
class FileSystemError final : public Error
{
public:
    explicit FileSystemError(QString text) : m_text(std::move(text)) {}
    QString message() const override { return m_text; }
    QString logDescription() const override { return m_text; }

    // The text of errno `code` (strerror), prefixed with what failed when given.
    static FileSystemError fromErrno(int code, const QString& what = {});

private:
    QString m_text;
};

} // namespace pelorin
