#pragma once

#include <QString>

class QObject;

namespace pelorin {

// For the contract test only, and off unless it asks: writes the shown windows' widget trees (class,
// object name, text, children) as JSON to one file whenever they change, so a test can see from
// outside what the app shows. Nothing here reads or writes anything else.
class WidgetTreeDump
{
public:
    WidgetTreeDump() = delete;

    // Starts the dump when the environment names its file (PELORIN_TEST_WIDGET_DUMP).
    static void startIfAsked(QObject* owner);
};

} // namespace pelorin
