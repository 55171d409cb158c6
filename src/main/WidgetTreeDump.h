#pragma once

#include <QByteArray>
#include <QString>

class QObject;

namespace pelorin {

// For the contract test only, and built only with the test hooks (PELORIN_TEST_HOOKS): writes
// the shown windows' widget trees (class, object name, the text a user sees, children) as JSON to
// one file whenever they change, so a test can see from outside what the app shows. Nothing here
// reads or writes anything else.
class WidgetTreeDump
{
public:
    WidgetTreeDump() = delete;

    // Starts the dump when the environment names its file (PELORIN_TEST_WIDGET_DUMP).
    static void startIfAsked(QObject* owner);

    // The shown top-level windows' trees, as compact JSON. A field that hides what is typed (a
    // password) shows its mask, as on the screen.
    static QByteArray shownWindows();
    // Replaces the file at `path` with `tree`: 0600, through a temporary file and a rename, so a
    // link at `path` is replaced, never followed. Gives whether it worked.
    static bool write(const QString& path, const QByteArray& tree);
};

} // namespace pelorin
