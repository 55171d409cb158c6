#pragma once

namespace pelorin {

// Which way a metric's change is good news.
enum class MetricDirection
{
    higherIsBetter,
    lowerIsBetter,
    unknown,
};

} // namespace pelorin
