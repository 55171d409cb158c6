#pragma once

#include <QString>
#include <optional>

namespace pelorin {

class JsonReader;

// A project's primary conversion as the portfolio reports it.
struct PortfolioPrimaryConversion
{
    QString status;
    std::optional<QString> goalID;
    std::optional<QString> name;
    std::optional<QString> metricKey;

    bool operator==(const PortfolioPrimaryConversion&) const = default;

    static PortfolioPrimaryConversion decode(const JsonReader& json);
};

} // namespace pelorin
