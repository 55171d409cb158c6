#pragma once

namespace pelorin::build {

// The version this build reports everywhere: its texts, its user agent and its update check (digits
// and dots). Defined in one object file of its own (BuildVersion.cpp.in, configured into the build
// folder), so that a program of another version is that one file compiled again and linked with the
// same objects and libraries.
extern const char version[];

} // namespace pelorin::build
