#pragma once

namespace pelorin {

// Hands freed heap back to the system. The allocator keeps the pages of freed blocks for reuse, so
// after a large transient allocation (decoding a big body) the process would otherwise stay at its
// peak size. Safe on any thread; costs about a millisecond on a large heap, so call it off the
// main thread.
class MemoryTrim
{
public:
    static void releaseFreedMemory();
};

} // namespace pelorin
