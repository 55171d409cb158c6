/*
 * Marks the process non-dumpable, which stops core dumps and ordinary same-user ptrace, unless the
 * variable is exactly "1".
 */
#include "platform/ProcessHardening.h"

#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>

namespace pelorin {

void ProcessHardening::applyAtStart()
{
    const char* debuggable = std::getenv(debuggableVariable);
    if (debuggable != nullptr && std::strcmp(debuggable, "1") == 0) {
        return;
    }
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace pelorin
