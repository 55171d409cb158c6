#pragma once

#include <QWidget>
#include <functional>

class QShortcut;

namespace pelorin {

class PopoverButton;
class PopoverLabel;
class PopoverPlainButton;
class Spinner;

// Stands in for the live screen while sign-in is needed: follows the browser sign-in step by step and
// names the server.
class SignInPanel : public QWidget
{
    Q_OBJECT

public:
    enum class Stage
    {
        idle,
        starting,
        waiting,
        connected,
        expired,
        failed,
    };

    struct State
    {
        bool configured = false;
        Stage stage = Stage::idle;
        QString failure; // the message of `failed`
        QString baseURL;
        bool operator==(const State&) const = default;
    };

    struct Operations
    {
        std::function<void()> begin; // with the stored base URL
        std::function<void()> reopenApproval;
        std::function<void()> cancel;
    };

    // What the body shows for a state.
    struct Body
    {
        bool spinner = false;
        QString text;
        bool detailFont = false; // the small font, for failures and expiry
        bool red = false;
        bool signInButton = false;
        bool approvalButtons = false;
        bool operator==(const Body&) const = default;
    };

    explicit SignInPanel(Operations operations, QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return m_state; }

    static QString title(bool configured);
    static Body body(const State& state);
    static QString serverLine(const QString& baseURL);

    PopoverLabel* titleLabel() const { return m_title; }
    PopoverLabel* bodyLabel() const { return m_body; }
    PopoverLabel* serverLabel() const { return m_server; }
    PopoverButton* signInButton() const { return m_signIn; }
    QWidget* approvalRow() const { return m_approvalRow; }
    Spinner* spinner() const { return m_spinner; }
    // Return starts the sign-in while its button shows (the popup is no dialog, so there is no default button).
    QShortcut* returnShortcut() const { return m_return; }

private:
    Operations m_operations;
    State m_state;
    bool m_applied = false;
    PopoverLabel* m_title;
    Spinner* m_spinner;
    PopoverLabel* m_body;
    PopoverButton* m_signIn;
    QWidget* m_approvalRow;
    PopoverLabel* m_server;
    QShortcut* m_return;
    QShortcut* m_enter;
};

} // namespace pelorin
