#pragma once

#include "core/Clock.h"
#include "platform/NotificationCategory.h"
#include "platform/NotificationRequest.h"
#include "platform/NotificationResponse.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <memory>

namespace pelorin {

// The desktop's notification service as the app uses it: show a notification, learn whether
// notifications can be shown, hear the user's answers. Main thread only. No operation throws.
class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    // The action of a click on the notification itself.
    static inline const QString defaultActionIdentifier = QStringLiteral("default");
    // Some services report a notification closed just before the click that closed it: its answers
    // are still taken this long after.
    static constexpr qint64 closedGraceMilliseconds = 5000;

    // What became of a request handed to the service.
    struct Posting
    {
        // Why it is not shown, as a log line may say it: the call that failed and the service's error
        // name or what was wrong with its answer, never text the service sent. Empty once it is shown.
        QString failure;

        bool shown() const { return failure.isEmpty(); }
        bool operator==(const Posting&) const = default;
    };

    explicit NotificationCenter(QObject* parent = nullptr) : QObject(parent) {}

    // The categories and their buttons; replaces any set given before.
    virtual void setCategories(const QList<NotificationCategory>& categories) = 0;
    // Shows the request, or says why not.
    virtual QCoro::Task<Posting> add(NotificationRequest request) = 0;
    // The service as log lines name it, in place of a host.
    virtual QString serviceName() const = 0;
    // Whether notifications can be shown now; a failed question counts as no.
    virtual QCoro::Task<bool> requestAuthorization() = 0;

    // The desktop's service. `clock` times how long answers to closed notifications are still taken.
    static std::unique_ptr<NotificationCenter> createSystem(const Clock& clock = Clock::system());

Q_SIGNALS:
    // Only answers to notifications this process posted, with a button their category offers.
    void didReceiveResponse(const pelorin::NotificationResponse& response);
};

} // namespace pelorin
