#pragma once

#include "app/AppModel.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace pelorin {

class SettingsCaption;
class Spinner;

// The block under the address field that shows where a browser sign-in stands.
class BrowserSignInStatus : public QWidget
{
    Q_OBJECT

public:
    // What the block shows for one sign-in state.
    struct Shown
    {
        enum class Kind
        {
            nothing,
            starting,
            waiting,
            connected,
            warning,
        };
        Kind kind = Kind::nothing;
        // The caption, prompt, label or warning.
        QString text;
        // The code to compare with the browser's, while waiting.
        QString code;

        bool operator==(const Shown&) const = default;
    };
    static Shown shown(const AppModel::BrowserSignInState& state);

    explicit BrowserSignInStatus(AppModel& model, QWidget* parent = nullptr);

    void refresh();
    const Shown& current() const { return m_shown; }
    QPushButton* openBrowserAgainButton() const { return m_openAgain; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* codeLabel() const { return m_code; }
    QLabel* connectedLabel() const { return m_connectedText; }

private:
    AppModel& m_model;
    Shown m_shown;
    QWidget* m_starting;
    SettingsCaption* m_startingCaption;
    QWidget* m_waiting;
    QLabel* m_prompt;
    QLabel* m_code;
    QPushButton* m_openAgain;
    QPushButton* m_cancel;
    QWidget* m_connected;
    QLabel* m_connectedSymbol;
    QLabel* m_connectedText;
    SettingsCaption* m_warning;
};

} // namespace pelorin
