#pragma once

#include "core/Error.h"

#include <QString>
#include <exception>

namespace pelorin {

// A failure of one step of an installation, holding the failure itself: the user sees its message,
// the log names the step too.
class UpdateStepFailure final : public Error
{
public:
    enum class Step
    {
        workFolder,
        download,
        checksum,
        signature,
        unpacking,
        appCheck,
        swapStart,
    };

    UpdateStepFailure(Step step, std::exception_ptr failure) : m_step(step), m_failure(std::move(failure)) {}

    Step step() const { return m_step; }
    const std::exception_ptr& failure() const { return m_failure; }
    QString message() const override { return messageOf(m_failure); }
    // "<step> failed: <the failure as loggedFailure words it>".
    QString logDescription() const override;

    // The step as log lines name it: "download", "signature check", "swap start", …
    static QString nameOf(Step step);

private:
    Step m_step;
    std::exception_ptr m_failure;
};

} // namespace pelorin
