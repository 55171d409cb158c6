#pragma once

#include "app/ReleaseManifest.h"
#include "app/UpdateStatus.h"

#include <QLocale>
#include <QTimeZone>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

namespace pelorin {

class AppModel;
class SettingsCaption;
class Spinner;
class UpdateFeature;

// The last section of the General pane: the app's version, where the self-update stands, and the
// button that checks for a release or installs the one on offer.
class UpdateRow : public QWidget
{
    Q_OBJECT

public:
    enum class Action
    {
        progress,
        checkNow,
        updateNow,
        download,
    };

    // The caption under the version line. The check's time is a time of day in `zone` and `locale`.
    static QString detail(const UpdateStatus& status, const std::optional<ReleaseManifest>& available,
                          const QLocale& locale = QLocale(), const QTimeZone& zone = QTimeZone::systemTimeZone());
    static Action action(const UpdateStatus& status, bool releaseAvailable, bool canInstall);
    static QString versionLine(const QString& version);

    // `update` runs the buttons (none: they do nothing, and a release is offered as a download).
    explicit UpdateRow(AppModel& model, UpdateFeature* update = nullptr, QWidget* parent = nullptr);

    void refresh();
    Action currentAction() const { return m_action; }
    QString detailText() const;
    QString versionText() const;
    QPushButton* checkButton() const { return m_check; }
    QPushButton* installButton() const { return m_install; }
    Spinner* spinner() const { return m_spinner; }

private:
    AppModel& m_model;
    UpdateFeature* m_update;
    Action m_action = Action::checkNow;
    QLabel* m_version;
    SettingsCaption* m_detail;
    Spinner* m_spinner;
    QPushButton* m_check;
    QPushButton* m_install;
};

} // namespace pelorin
