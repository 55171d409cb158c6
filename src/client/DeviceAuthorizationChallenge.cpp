/*
 * Reads a sign-in challenge from JSON, rejecting an unusable approval URL, and formats its device
 * id for people to read.
 */
#include "client/DeviceAuthorizationChallenge.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace pelorin {

DeviceAuthorizationChallenge DeviceAuthorizationChallenge::decode(const JsonReader& reader)
{
    DeviceAuthorizationChallenge challenge;
    challenge.deviceID = reader.required<QString>(QStringLiteral("device_id"));
    challenge.pollToken = reader.required<QString>(QStringLiteral("poll_token"));
    const QString approval = reader.required<QString>(QStringLiteral("approve_url"));
    challenge.approvalURL = QUrl(approval, QUrl::StrictMode);
    // Strict parsing leaves malformed text as an invalid URL instead of repairing it, so it fails
    // here under the field's own path.
    if (approval.isEmpty() || !challenge.approvalURL.isValid()) {
        JsonReader::fail(reader.pathOf(QStringLiteral("approve_url")), "a URL");
    }
    challenge.expiresAt = reader.required<qint64>(QStringLiteral("expires_at"));
    challenge.pollIntervalMilliseconds = reader.required<qint64>(QStringLiteral("poll_interval_ms"));
    return challenge;
}

QString DeviceAuthorizationChallenge::displayCode() const
{
    constexpr int groupSize = 6;
    QStringList groups;
    QString group;
    int inGroup = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, deviceID);
    qsizetype start = 0;
    // Each boundary ends one character and starts the next, and -1 ends the loop. A letter with a
    // combining mark counts once.
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        group += deviceID.mid(start, end - start);
        start = end;
        if (++inGroup == groupSize) {
            groups.append(group.toUpper());
            group.clear();
            inGroup = 0;
        }
    }
    // Holds the short last group: "abcdefgh" gives "ABCDEF GH". With exactly twelve characters
    // nothing is left over, so no trailing space appears.
    if (!group.isEmpty()) {
        groups.append(group.toUpper());
    }
    return groups.join(QLatin1Char(' '));
}

} // namespace pelorin
