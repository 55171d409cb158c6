#include "app/SessionController.h"

#include <utility>

namespace pelorin {

bool SessionController::adoptToken(QString token)
{
    const bool changed = m_token != token;
    m_token = std::move(token);
    m_unadoptedToken.reset();
    return changed;
}

void SessionController::dropToken()
{
    m_token.clear();
    m_unadoptedToken.reset();
}

void SessionController::finishTokenRead(std::optional<QString> answer)
{
    m_readingToken = false;
    // A sign-out, a saved token or a completed sign-in made while the read waited wins over its
    // answer: they changed (or are changing) the token themselves.
    if (!m_tokenReadSuperseded) {
        m_token = answer.value_or(QString());
    } else if (answer && !answer->isEmpty()) {
        m_unadoptedToken = std::move(answer);
    }
    m_tokenRead.notifyAll();
}

void SessionController::supersedeTokenRead()
{
    if (m_readingToken) {
        m_tokenReadSuperseded = true;
    }
}

bool SessionController::restoreUnadoptedToken()
{
    // The operation that made the read's answer be dropped did not change the keyring: the stored
    // token is still the one the read found.
    if (!m_unadoptedToken || !m_token.isEmpty()) {
        return false;
    }
    m_token = *std::exchange(m_unadoptedToken, std::nullopt);
    return true;
}

} // namespace pelorin
