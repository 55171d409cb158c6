#include "platform/MemoryTrim.h"

#include <malloc.h>

namespace pelorin {

void MemoryTrim::releaseFreedMemory()
{
#if defined(__GLIBC__)
    // Trims every arena, the worker threads' included, and returns free pages inside them too.
    malloc_trim(0);
#endif
}

} // namespace pelorin
