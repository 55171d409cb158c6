/*
 * Checks which text colour is reported for a desktop's panel, or that none is. The first test
 * passes the desktop name and Plasma's colour text straight in as a table of cases; the second
 * goes through the environment and files that textColour() reads by itself. That second test
 * points the XDG variables at a temporary folder, builds up the configuration step by step, and
 * puts the variables back at the end, since they belong to the whole process.
 */
#include "platform/PanelAppearance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pelorin;

TEST(PanelAppearance, TheDesktopsThatTellThePanelsTextColour)
{
    struct Case
    {
        const char* desktop;
        std::optional<QString> plasma;
        std::optional<QColor> expected;
    };
    const QColor gnomeText(0xF2, 0xF2, 0xF2);
    // The desktop name may be a list split by colons. Plasma's text counts when it is three
    // numbers from 0 to 255, spaces allowed, or a hex colour: 35,38 has a part too few and 300 is
    // out of range, so both give no colour.
    const Case cases[] = {
        {"GNOME", std::nullopt, gnomeText},
        {"ubuntu:GNOME", std::nullopt, gnomeText},
        // GNOME Classic's bar is light: nothing is known.
        {"GNOME-Classic:GNOME", std::nullopt, std::nullopt},
        {"KDE", QStringLiteral("252,252,252"), QColor(252, 252, 252)},
        {"KDE", QStringLiteral(" 35, 38, 39 "), QColor(35, 38, 39)},
        {"KDE", QStringLiteral("#232627"), QColor(0x23, 0x26, 0x27)},
        {"KDE", std::nullopt, std::nullopt},
        {"KDE", QStringLiteral("35,38"), std::nullopt},
        {"KDE", QStringLiteral("300,0,0"), std::nullopt},
        {"XFCE", std::nullopt, std::nullopt},
        {"X-Cinnamon", std::nullopt, std::nullopt},
        {"MATE", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PanelAppearance::textColourFor(QString::fromLatin1(c.desktop), c.plasma), c.expected)
            << c.desktop << " " << c.plasma.value_or(QString()).toStdString();
    }
}

// Plasma: the style's own colours when it has them, else the colour scheme's.
TEST(PanelAppearance, PlasmaPanelsFromTheStyleOrTheColourScheme)
{
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    const QString data = home.filePath(QStringLiteral("data"));
    // Makes the parent folders first, as opening a file does not. WriteOnly empties a file that
    // exists, so the second plasmarc replaces the first.
    const auto write = [](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    const QList<QByteArray> names{"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                                  "XDG_CURRENT_DESKTOP"};
    QList<QByteArray> saved;
    for (const QByteArray& name : names) {
        saved.append(qgetenv(name.constData()));
    }
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    // This folder is never made, so the machine's system-wide settings cannot supply a colour.
    qputenv("XDG_CONFIG_DIRS", home.filePath(QStringLiteral("none")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    qputenv("XDG_DATA_DIRS", home.filePath(QStringLiteral("none")).toLocal8Bit());
    qputenv("XDG_CURRENT_DESKTOP", "KDE");

    EXPECT_EQ(PanelAppearance::textColour(), std::nullopt) << "nothing written: nothing known";
    // The View section comes first with another colour, 1,2,3, so a reader that ignored sections
    // would be caught.
    write(config + QStringLiteral("/kdeglobals"),
          "[Colors:View]\nForegroundNormal=1,2,3\n\n[Colors:Window]\nBackgroundNormal=239,240,241\n"
          "ForegroundNormal=35,38,39\n");
    EXPECT_EQ(PanelAppearance::textColour(), QColor(35, 38, 39)) << "the default style follows the scheme";
    write(config + QStringLiteral("/plasmarc"), "[Theme]\nname=breeze-dark\n");
    write(data + QStringLiteral("/plasma/desktoptheme/breeze-dark/colors"),
          "[Colors:Window]\nBackgroundNormal=49,54,59\nForegroundNormal=252,252,252\n");
    EXPECT_EQ(PanelAppearance::textColour(), QColor(252, 252, 252)) << "a style with colours of its own";
    write(config + QStringLiteral("/plasmarc"), "[Theme]\nname=../breeze-dark\n");
    EXPECT_EQ(PanelAppearance::textColour(), QColor(35, 38, 39)) << "a name that leaves the folder is not looked up";

    for (int i = 0; i < names.size(); ++i) {
        // Null means the variable was not set before, so it is removed again and not left as an
        // empty value.
        if (saved.at(i).isNull()) {
            qunsetenv(names.at(i).constData());
        } else {
            qputenv(names.at(i).constData(), saved.at(i));
        }
    }
}
