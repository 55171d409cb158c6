#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <exception>

namespace pelorin {

// Base of every failure the code throws. message() is the user-facing text.
class Error : public std::exception
{
public:
    virtual QString message() const = 0;
    // What a log line may say of this failure: its kind and, for an HTTP answer, its status. Never
    // text from a response or the network, which message() may hold: a service or proxy may repeat
    // the request's headers, the token among them, in what it answers.
    virtual QString logDescription() const = 0;
    const char* what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// The operation was cancelled by its owner. Never shown to anyone.
class Cancelled final : public Error
{
public:
    QString message() const override;
    QString logDescription() const override { return QStringLiteral("cancelled"); }
};

// A body did not decode as the wanted record. `detail` names the offending key path.
class DecodeError final : public Error
{
public:
    explicit DecodeError(QString detail) : m_detail(std::move(detail)) {}
    QString message() const override;
    // Without the key path: a map's keys come from the body.
    QString logDescription() const override { return QStringLiteral("an answer that did not decode"); }
    const QString& detail() const { return m_detail; }

private:
    QString m_detail;
};

// The transfer itself failed (refused, offline, time-out, TLS): Qt's code and Qt's own text.
class TransportError : public Error
{
public:
    TransportError(QNetworkReply::NetworkError code, QString text) : m_code(code), m_text(std::move(text)) {}
    QString message() const override { return m_text; }
    // The code's name: Qt's text may quote the answer's reason phrase.
    QString logDescription() const override;
    QNetworkReply::NetworkError code() const { return m_code; }
    bool isTimeout() const;

private:
    QNetworkReply::NetworkError m_code;
    QString m_text;
};

// The user-facing text of a failure: message() for the code's own errors; for any other exception
// its what() as the system's local 8-bit text, because only foreign exceptions get here (the
// standard and C libraries, which word their messages in the locale's encoding).
QString messageOf(const std::exception& error);
// The same for a captured failure; "Unknown error." for one that is no std::exception.
QString messageOf(const std::exception_ptr& failure);
// A failure as a log line words it: Error::logDescription() (a foreign exception's what(), whose
// text is the standard or C library's), then the host the failed request went to, when given:
// "HTTP 502, host api.example.com".
QString loggedFailure(const std::exception& error, const QString& host = {});
QString loggedFailure(const std::exception_ptr& failure, const QString& host = {});
// True when the captured failure is Cancelled.
bool isCancellation(const std::exception_ptr& failure);

} // namespace pelorin
