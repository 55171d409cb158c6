#pragma once

#include <QString>

// The few texts that name the desktop platform. The product's wording was written for another
// desktop; on Linux these are the counterparts, kept in one place so a port changes only this file.
namespace pelorin::platformWords {

// Suffix of the user agent: "PelorinMenuBar/<version> (Linux)".
inline QString userAgentPlatform()
{
    return QStringLiteral("Linux");
}
// Name of the release manifest under the deployment's /downloads/.
inline QString releaseManifestName()
{
    return QStringLiteral("Pelorin-Helper-Linux.json");
}
inline QString secretStoreName()
{
    return QStringLiteral("this computer\u2019s keyring");
}
inline QString productForPlatform()
{
    return QStringLiteral("Pelorin for Linux");
}
inline QString desktopApp()
{
    return QStringLiteral("the desktop app");
}
inline QString hotKeyText()
{
    return QStringLiteral("Alt+Space");
}
inline QString systemSettings()
{
    return QStringLiteral("the system settings");
}
// Where the status item sits: "the panel", and "Panel" as a heading.
inline QString statusArea()
{
    return QStringLiteral("panel");
}
inline QString statusAreaHeading()
{
    return QStringLiteral("Panel");
}

} // namespace pelorin::platformWords
