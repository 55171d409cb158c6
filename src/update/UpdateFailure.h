#pragma once

#include "core/Error.h"

#include <QString>

namespace pelorin {

// Why an update check or installation failed, with the text the user sees.
class UpdateFailure final : public Error
{
public:
    enum class Kind
    {
        archive,
        notInstallable,
        unreadableManifest,
        download,
        checksum,
    };

    explicit UpdateFailure(Kind kind, QString reason = {}) : m_kind(kind), m_reason(std::move(reason)) {}
    static UpdateFailure archive(QString reason) { return UpdateFailure(Kind::archive, std::move(reason)); }
    // A read answered with an HTTP status other than 200.
    static UpdateFailure answered(Kind kind, int status)
    {
        UpdateFailure failure(kind);
        failure.m_status = status;
        return failure;
    }

    Kind kind() const { return m_kind; }
    // Only archive failures carry one ("it holds no app").
    const QString& reason() const { return m_reason; }
    // The HTTP status of a read that was answered with another than 200; 0 otherwise.
    int status() const { return m_status; }
    QString message() const override;
    QString logDescription() const override;

    bool operator==(const UpdateFailure& other) const
    {
        return m_kind == other.m_kind && m_reason == other.m_reason && m_status == other.m_status;
    }

    // The reasons of archive failures.
    static QString notOpenable() { return QStringLiteral("the archive could not be opened"); }
    static QString holdsNoApp() { return QStringLiteral("it holds no app"); }
    static QString differentApp() { return QStringLiteral("it is a different app"); }
    static QString versionDiffers() { return QStringLiteral("its version differs from the release information"); }
    static QString signatureBroken() { return QStringLiteral("its code signature is not intact"); }
    static QString otherSigner() { return QStringLiteral("it is signed by someone else"); }

private:
    Kind m_kind;
    QString m_reason;
    int m_status = 0;
};

} // namespace pelorin
