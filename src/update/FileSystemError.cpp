/*
 * Builds an error text from an errno code, copying strerror's buffer at once because a later call
 * may overwrite it.
 */
#include "update/FileSystemError.h"

#include <cstring>

namespace pelorin {

FileSystemError FileSystemError::fromErrno(int code, const QString& what)
{
    const QString text = QString::fromLocal8Bit(std::strerror(code));
    return FileSystemError(what.isEmpty() ? text : what + QStringLiteral(": ") + text);
}

} // namespace pelorin
