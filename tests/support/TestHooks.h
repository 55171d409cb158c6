#pragma once

namespace pelorin::test {

// Whether the app and libraries under test were built with their test hooks (PELORIN_TEST_HOOKS,
// which scripts/test turns on). The cases that drive the app through a hook check it first, so a
// build without them fails there and says why.
inline constexpr bool builtWithTestHooks = PELORIN_BUILT_WITH_TEST_HOOKS;
inline constexpr const char* needsTestHooks = "needs a build with -DPELORIN_TEST_HOOKS=ON, as scripts/test makes";

} // namespace pelorin::test
