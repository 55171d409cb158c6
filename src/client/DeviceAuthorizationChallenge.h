#pragma once

#include "core/JsonReader.h"

#include <QString>
#include <QUrl>

namespace pelorin {

// A browser sign-in request as the service returns it from "users/login/qr/start".
struct DeviceAuthorizationChallenge
{
    QString deviceID;
    QString pollToken;
    QUrl approvalURL;
    qint64 expiresAt = 0;
    qint64 pollIntervalMilliseconds = 0;

    bool operator==(const DeviceAuthorizationChallenge&) const = default;

    static DeviceAuthorizationChallenge decode(const JsonReader& reader);

    // The device id in groups of six user-perceived characters, upper-cased, joined by spaces.
    QString displayCode() const;
};

} // namespace pelorin
