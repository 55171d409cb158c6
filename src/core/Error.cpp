/*
 * Turns failures into text for users and for logs, and classifies cancellations and time-outs. The
 * overloads taking an exception_ptr rethrow it to learn its type, then hand a std::exception to
 * the overload that tells the program's own errors from foreign ones.
 */
#include "core/Error.h"

#include <QMetaEnum>

namespace pelorin {

const char* Error::what() const noexcept
{
    // The bytes are kept in the object because the returned pointer must stay valid after the
    // call.
    if (m_what.isEmpty()) {
        m_what = message().toUtf8();
    }
    return m_what.constData();
}

QString Cancelled::message() const
{
    return QStringLiteral("The operation was cancelled.");
}

QString DecodeError::message() const
{
    return QStringLiteral("The response could not be read (%1).").arg(m_detail);
}

QString TransportError::logDescription() const
{
    // valueToKey gives null for a code the enum does not name; the number is logged then.
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(m_code);
    return QStringLiteral("transfer error ") + (name ? QString::fromLatin1(name) : QString::number(int(m_code)));
}

bool TransportError::isTimeout() const
{
    // Qt reports an aborted reply as OperationCanceledError, so an abort counts as a time-out here
    // too.
    return m_code == QNetworkReply::TimeoutError || m_code == QNetworkReply::OperationCanceledError;
}

QString messageOf(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error)) {
        return own->message();
    }
    return QString::fromLocal8Bit(error.what());
}

QString messageOf(const std::exception_ptr& failure)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so it is answered first.
    if (!failure) {
        return QStringLiteral("Unknown error.");
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return messageOf(error);
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

QString loggedFailure(const std::exception& error, const QString& host)
{
    const auto* own = dynamic_cast<const Error*>(&error);
    const QString description = own ? own->logDescription() : QString::fromLocal8Bit(error.what());
    return host.isEmpty() ? description : description + QStringLiteral(", host ") + host;
}

QString loggedFailure(const std::exception_ptr& failure, const QString& host)
{
    try {
        // A null failure skips the rethrow and ends in the same wording as an exception of unknown
        // type.
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const std::exception& error) {
        return loggedFailure(error, host);
    } catch (...) {
    }
    const QString description = QStringLiteral("an unknown exception");
    return host.isEmpty() ? description : description + QStringLiteral(", host ") + host;
}

bool isCancellation(const std::exception_ptr& failure)
{
    if (!failure) {
        return false;
    }
    try {
        // Caught by type, so a TransportError from an aborted reply is not a cancellation.
        std::rethrow_exception(failure);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace pelorin
