/*
 * Names the steps of an installation and puts the name before the wording of the failure that the
 * step ended with.
 */
#include "update/UpdateStepFailure.h"

namespace pelorin {

QString UpdateStepFailure::logDescription() const
{
    return nameOf(m_step) + QStringLiteral(" failed: ") + loggedFailure(m_failure);
}

// UpdateController builds its own log line from these names, so a changed name shows there too.
QString UpdateStepFailure::nameOf(Step step)
{
    switch (step) {
    case Step::workFolder:
        return QStringLiteral("work folder");
    case Step::download:
        return QStringLiteral("download");
    case Step::checksum:
        return QStringLiteral("checksum");
    case Step::signature:
        return QStringLiteral("signature check");
    case Step::unpacking:
        return QStringLiteral("unpacking");
    case Step::appCheck:
        return QStringLiteral("app check");
    case Step::swapStart:
        return QStringLiteral("swap start");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace pelorin
