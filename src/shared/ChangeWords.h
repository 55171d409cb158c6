#pragma once

#include <QString>
#include <optional>

namespace pelorin {

// A metric's change told in words: the headline, how to read it, and the figures behind it.
struct ChangeWords
{
    enum class Tone
    {
        improving,
        worsening,
        neutral,
    };

    QString text; // "▲ 12%"
    Tone tone = Tone::neutral;
    QString help; // "4.2% vs 3.1% · clear change"
    std::optional<QString> previous;

    bool operator==(const ChangeWords&) const = default;
};

} // namespace pelorin
