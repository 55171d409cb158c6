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

    Kind kind() const { return m_kind; }
    // Only archive failures carry one ("it holds no app").
    const QString& reason() const { return m_reason; }
    QString message() const override;

    bool operator==(const UpdateFailure& other) const { return m_kind == other.m_kind && m_reason == other.m_reason; }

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
};

} // namespace pelorin
