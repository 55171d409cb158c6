#pragma once

#include "core/Error.h"

#include <QString>

namespace pelorin {

// The login item could not be written or removed; carries the system's own text.
class LaunchAtLoginError final : public Error
{
public:
    explicit LaunchAtLoginError(QString systemMessage) : m_systemMessage(std::move(systemMessage)) {}
    QString message() const override { return m_systemMessage; }
    QString logDescription() const override { return m_systemMessage; }

private:
    QString m_systemMessage;
};

} // namespace pelorin
