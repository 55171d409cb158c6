#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace pelorin {

// What the status item shows: a glyph, an optional text, the attention dot and one spoken label.
struct StatusItemContent
{
    struct Glyph
    {
        // Page views per minute, oldest first.
        struct MinuteBars
        {
            QList<std::optional<double>> columns;
            bool operator==(const MinuteBars&) const = default;
        };
        struct Brand
        {
            bool operator==(const Brand&) const = default;
        };
        struct Warning
        {
            bool operator==(const Warning&) const = default;
        };

        std::variant<MinuteBars, Brand, Warning> value = Brand{};

        bool operator==(const Glyph&) const = default;

        static Glyph minuteBars(QList<std::optional<double>> columns) { return Glyph{MinuteBars{std::move(columns)}}; }
        static Glyph brand() { return Glyph{Brand{}}; }
        static Glyph warning() { return Glyph{Warning{}}; }

        template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    };

    Glyph glyph;
    std::optional<QString> text;
    // Draw the live dot before the minute bars (only minute bars draw it).
    bool showsLiveDot = false;
    // Show the attention dot.
    bool needsLook = false;
    QString accessibilityLabel;

    bool operator==(const StatusItemContent&) const = default;
};

} // namespace pelorin
