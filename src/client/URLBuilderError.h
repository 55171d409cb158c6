/*
 * Carries the reason a base URL was refused as a single kind, which alone decides the text and
 * equality.
 */
#pragma once

#include "core/Error.h"

namespace pelorin {

// Why a base URL was refused.
class URLBuilderError final : public Error
{
public:
    enum class Kind
    {
        invalidBaseURL,
        insecureBaseURL,
    };

    explicit URLBuilderError(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString message() const override;
    // Can repeat the user text, which is fixed and quotes nothing of the URL.
    QString logDescription() const override { return message(); }

    bool operator==(const URLBuilderError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};

} // namespace pelorin
