#pragma once

namespace pelorin {

// The answer type of a POST whose answer body is of no interest: the body is not read at all.
struct IgnoredResponse
{
    bool operator==(const IgnoredResponse&) const = default;
};

} // namespace pelorin
