#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;

namespace pelorin {

class PopoverLabel;
class Spinner;

// Stands in for the live screen while the first dashboard loads: a spinner, or the failure with "Try again".
class LoadingOrError : public QWidget
{
    Q_OBJECT

public:
    struct State
    {
        std::optional<QString> errorMessage;
        bool failed = false; // the connection state is `failed`
        bool operator==(const State&) const = default;
    };

    explicit LoadingOrError(std::function<void()> refresh, QWidget* parent = nullptr);

    void setState(const State& state);
    // The message to show instead of the spinner: only a failed connection's.
    static std::optional<QString> shownError(const State& state);

    Spinner* spinner() const { return m_spinner; }
    PopoverLabel* message() const { return m_message; }
    QPushButton* retryButton() const { return m_retry; }

private:
    std::function<void()> m_refresh;
    Spinner* m_spinner;
    PopoverLabel* m_message;
    QPushButton* m_retry;
};

} // namespace pelorin
