/*
 * Holds the state of the update check and installation as a value that is exactly one of five
 * cases. The factories build a case with its data, is<Case>() asks which one is held, and the data
 * itself is read from the variant.
 */
#pragma once

#include <QDateTime>
#include <QString>
#include <variant>

namespace pelorin {

// Where the update check and installation stand. Equal when the cases and their data are equal.
struct UpdateStatus
{
    struct Idle
    {
        bool operator==(const Idle&) const = default;
    };
    struct Checking
    {
        bool operator==(const Checking&) const = default;
    };
    // The last check found nothing newer.
    struct UpToDate
    {
        QDateTime checked;
        // The time counts too: two checks that both found nothing newer are unequal if they ended
        // at different times.
        bool operator==(const UpToDate&) const = default;
    };
    struct Installing
    {
        bool operator==(const Installing&) const = default;
    };
    struct Failed
    {
        QString message;
        bool operator==(const Failed&) const = default;
    };

    // A default-made status is Idle. Comparing looks at the held case first, then at that case's
    // own data.
    std::variant<Idle, Checking, UpToDate, Installing, Failed> value = Idle{};

    bool operator==(const UpdateStatus&) const = default;

    static UpdateStatus idle() { return UpdateStatus{Idle{}}; }
    static UpdateStatus checking() { return UpdateStatus{Checking{}}; }
    static UpdateStatus upToDate(QDateTime checked) { return UpdateStatus{UpToDate{std::move(checked)}}; }
    static UpdateStatus installing() { return UpdateStatus{Installing{}}; }
    static UpdateStatus failed(QString message) { return UpdateStatus{Failed{std::move(message)}}; }

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
};

} // namespace pelorin
