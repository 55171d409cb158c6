#pragma once

namespace pelorin {

// What the process does about itself before anything else at start. It marks itself not
// dumpable, so that a crash writes no core file the user can read (the token is in its memory) and
// no other process of the same user can attach a debugger or tracer to it; one launched under a
// debugger still works. Where the kernel's fs.suid_dumpable is 2 a core is still written, readable
// by root alone. Setting PELORIN_DEBUGGABLE=1 in the environment leaves the flag as it is, for a
// debugging session.
class ProcessHardening
{
public:
    ProcessHardening() = delete;

    static constexpr const char* debuggableVariable = "PELORIN_DEBUGGABLE";

    // Call first in main, before any thread starts or any secret is read.
    static void applyAtStart();
};

} // namespace pelorin
