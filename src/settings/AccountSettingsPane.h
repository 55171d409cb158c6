#pragma once

#include "app/AppModel.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsSymbol.h"

#include <QCoroTask>
#include <QPointer>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace pelorin {

class BrowserSignInStatus;
class SettingsCaption;
class SettingsSection;

// The Account tab: the deployment's address, the browser sign-in, an access token instead, and
// signing out. Everything goes through the app model; the pane keeps only what is typed.
class AccountSettingsPane final : public SettingsPane
{
    Q_OBJECT

public:
    // What the pane's texts and enabled states depend on.
    struct Inputs
    {
        bool hasToken = false;
        bool needsSignIn = false;
        QString storedBaseURL;
        AppModel::BrowserSignInState signIn;
        std::optional<QString> errorMessage;
        QString address;
        QString token;
        bool isConnecting = false;
    };
    struct Content
    {
        QString statusTitle;
        SettingsSymbol statusSymbol = SettingsSymbol::personQuestion;
        QString statusCaption;
        bool showsSignOut = false;
        bool addressEnabled = true;
        QString browserButtonTitle;
        bool browserButtonEnabled = false;
        bool showsUseThisAddress = false;
        bool useThisAddressEnabled = false;
        QString tokenFieldTitle;
        bool connectEnabled = false;
        std::optional<QString> warning;

        bool operator==(const Content&) const = default;
    };
    static Content content(const Inputs& inputs);
    static QString statusTitle(bool hasToken, bool needsSignIn, const QString& storedBaseURL);
    // The field, trimmed of white space and line breaks, differs from the stored text.
    static bool addressChanged(const QString& field, const QString& stored);
    // The text without spaces and tabs at either end; line breaks stay.
    static QString trimmedOfSpaces(const QString& text);

    explicit AccountSettingsPane(AppModel& model, QWidget* parent = nullptr);

    Inputs inputs() const;
    bool isConnecting() const { return m_isConnecting; }
    bool showsToken() const;
    void setShowsToken(bool shown);

    QLineEdit* addressField() const { return m_address; }
    QLineEdit* tokenField() const { return m_token; }
    QPushButton* signOutButton() const { return m_signOut; }
    QPushButton* browserButton() const { return m_browserButton; }
    QPushButton* useThisAddressButton() const { return m_useThisAddress; }
    QPushButton* connectButton() const { return m_connect; }
    QToolButton* tokenDisclosure() const { return m_disclosure; }
    QLabel* statusLabel() const { return m_statusTitle; }
    QLabel* tokenFieldLabel() const { return m_tokenTitle; }
    SettingsCaption* statusCaption() const { return m_statusCaption; }
    SettingsCaption* warningCaption() const { return m_warning; }
    BrowserSignInStatus* signInStatus() const { return m_signInStatus; }
    const Content& current() const { return m_content; }

    // "Use This Address" and "Connect": saves the address and the token through the model.
    void connectAccount();
    void signOut();

protected:
    void refresh() override;
    QList<QWidget*> focusAfter(QWidget* left) const override;
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<void> runConnect(QPointer<AccountSettingsPane> self, QString baseURL, QString token,
                                        double refreshInterval, bool notificationsEnabled);
    void buildStatusSection();
    void buildDeploymentSection();
    void buildTokenSection();

    Content m_content;
    bool m_isConnecting = false;

    QLabel* m_statusSymbol = nullptr;
    QLabel* m_statusTitle = nullptr;
    SettingsCaption* m_statusCaption = nullptr;
    QPushButton* m_signOut = nullptr;
    QLineEdit* m_address = nullptr;
    QPushButton* m_browserButton = nullptr;
    QPushButton* m_useThisAddress = nullptr;
    BrowserSignInStatus* m_signInStatus = nullptr;
    QToolButton* m_disclosure = nullptr;
    QWidget* m_tokenGroup = nullptr;
    QLabel* m_tokenTitle = nullptr;
    QLineEdit* m_token = nullptr;
    QPushButton* m_connect = nullptr;
    SettingsSection* m_warningSection = nullptr;
    SettingsCaption* m_warning = nullptr;
};

} // namespace pelorin
