/*
 * Shows the app's version, a caption on the state of updating, and one of a spinner, a check
 * button and an install button. The static functions detail and action turn the model's status and
 * the offered release into the caption and the control, and refresh applies both. The row does not
 * watch the model itself: the caller must run refresh after a change, and once before the first
 * showing, as all three controls start hidden.
 */
#include "settings/UpdateRow.h"

#include "app/AppModel.h"
#include "client/ClientIdentity.h"
#include "core/Clock.h"
#include "settings/SettingsCaption.h"
#include "settings/SettingsProminentButton.h"
#include "settings/SettingsStyle.h"
#include "shared/IcuAdapter.h"
#include "shared/UpdateFeature.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

QString UpdateRow::detail(const UpdateStatus& status, const std::optional<ReleaseManifest>& available,
                          const QLocale& locale, const QTimeZone& zone)
{
    if (status.is<UpdateStatus::Installing>()) {
        return QStringLiteral("Installing. The app reopens by itself.");
    }
    if (available) {
        return QStringLiteral("Version ") + available->version + QStringLiteral(" is available.");
    }
    if (const auto* upToDate = std::get_if<UpdateStatus::UpToDate>(&status.value)) {
        return QStringLiteral("Up to date. Checked at ") + IcuAdapter::shortTime(upToDate->checked, zone, locale) +
               QStringLiteral(".");
    }
    if (const auto* failed = std::get_if<UpdateStatus::Failed>(&status.value)) {
        return failed->message;
    }
    if (status.is<UpdateStatus::Checking>()) {
        return QStringLiteral("Checking\u2026");
    }
    return QStringLiteral("Checks for a new version a few times a day.");
}

// A running check or install gives progress even when a release is on offer. Otherwise a release
// gives updateNow if it can be installed and download if not; with no release, canInstall plays no
// part.
UpdateRow::Action UpdateRow::action(const UpdateStatus& status, bool releaseAvailable, bool canInstall)
{
    if (status.is<UpdateStatus::Installing>() || status.is<UpdateStatus::Checking>()) {
        return Action::progress;
    }
    if (!releaseAvailable) {
        return Action::checkNow;
    }
    return canInstall ? Action::updateNow : Action::download;
}

QString UpdateRow::versionLine(const QString& version)
{
    return QStringLiteral("Pelorin Helper ") + version;
}

UpdateRow::UpdateRow(AppModel& model, UpdateFeature* update, QWidget* parent)
    : QWidget(parent), m_model(model), m_update(update)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    m_version = new QLabel(versionLine(ClientIdentity::version()), this);
    m_version->setTextFormat(Qt::PlainText);
    m_detail = new SettingsCaption(QString(), false, this);
    labels->addWidget(m_version);
    labels->addWidget(m_detail);
    layout->addLayout(labels, 1);

    m_spinner = new Spinner(SettingsStyle::spinnerLook(), this);
    m_check = new QPushButton(QStringLiteral("Check Now"), this);
    m_install = new SettingsProminentButton(QString(), this);
    // The casts give the braced list one element type; three different pointer types would not
    // compile here.
    for (QWidget* part :
         {static_cast<QWidget*>(m_spinner), static_cast<QWidget*>(m_check), static_cast<QWidget*>(m_install)}) {
        layout->addWidget(part, 0, Qt::AlignVCenter);
        part->hide();
    }

    connect(m_check, &QPushButton::clicked, this, [this] {
        if (m_update) {
            m_update->checkNow();
        }
    });
    // One handler serves the button under both of its captions, Update Now and Download.
    connect(m_install, &QPushButton::clicked, this, [this] {
        if (m_update) {
            m_update->install();
        }
    });
}

void UpdateRow::refresh()
{
    const UpdateStatus& status = m_model.updateStatus();
    const std::optional<ReleaseManifest>& available = m_model.availableUpdate();
    m_detail->setCaption(detail(status, available), false);
    m_action = action(status, available.has_value(), m_update && m_update->canInstall());
    m_spinner->setVisible(m_action == Action::progress);
    m_check->setVisible(m_action == Action::checkNow);
    m_install->setVisible(m_action == Action::updateNow || m_action == Action::download);
    m_install->setText(m_action == Action::updateNow ? QStringLiteral("Update Now") : QStringLiteral("Download"));
}

QString UpdateRow::detailText() const
{
    return m_detail->text();
}

QString UpdateRow::versionText() const
{
    return m_version->text();
}

} // namespace pelorin
