#pragma once

#include "platform/NotificationCenter.h"

namespace pelorin::test {

// A notification center that keeps what it is given, for tests of what gets posted.
class RecordingNotificationCenter final : public NotificationCenter
{
public:
    void setCategories(const QList<NotificationCategory>& categories) override { this->categories = categories; }
    QCoro::Task<Posting> add(NotificationRequest request) override
    {
        requests.append(std::move(request));
        co_return accepts ? Posting{} : Posting{refusal};
    }
    QCoro::Task<bool> requestAuthorization() override { co_return accepts; }
    QString serviceName() const override { return QStringLiteral("org.example.Notifications"); }

    // Answers as the desktop would when the user picks `action` on the request.
    void respond(const NotificationRequest& request, const QString& action)
    {
        Q_EMIT didReceiveResponse(NotificationResponse{action, request.identifier, request.category, request.userInfo});
    }

    QStringList titles() const
    {
        QStringList result;
        for (const NotificationRequest& request : requests) {
            result << request.title;
        }
        return result;
    }

    QList<NotificationCategory> categories;
    QList<NotificationRequest> requests;
    bool accepts = true;
    // Why a request is not shown while `accepts` is false.
    QString refusal = QStringLiteral("Notify answered org.example.Error.Refused");
};

} // namespace pelorin::test
