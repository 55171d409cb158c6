/*
 * Polls the visible windows, describes each as a tree of JSON objects and writes the result to a
 * file when it differs from the last one written. The timer set up at the start drives this for as
 * long as its owner lives. Each tick builds the whole tree anew and compares the bytes, so no
 * widget has to report its changes.
 */
#include "main/WidgetTreeDump.h"

#include "platform/PrivateFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace pelorin {

namespace {

// Calls itself for the visible child widgets. Name, text and children are left out when empty, so
// a reader must treat those keys as optional.
QJsonObject describe(const QWidget& widget)
{
    QJsonObject node{{QStringLiteral("class"), QString::fromLatin1(widget.metaObject()->className())}};
    if (!widget.objectName().isEmpty()) {
        node.insert(QStringLiteral("name"), widget.objectName());
    }
    QString text;
    // The first matching type supplies the text; a widget of none of these types gets no "text"
    // key, though its children are still described.
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        text = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        text = button->text();
    } else if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) {
        // Never what was typed into a field that hides it: a password field shows its mask, as on
        // the screen, and a field that shows nothing or shows the text only while edited, nothing.
        if (field->echoMode() == QLineEdit::Normal) {
            text = field->text();
        } else if (field->echoMode() == QLineEdit::Password) {
            text = field->displayText();
        }
    } else if (const auto* document = qobject_cast<const QTextEdit*>(&widget)) {
        text = document->toPlainText();
    }
    if (!text.isEmpty()) {
        node.insert(QStringLiteral("text"), text);
    }
    // The title is written even when empty, so a window node can be told from a plain child by
    // this key.
    if (widget.isWindow()) {
        node.insert(QStringLiteral("title"), widget.windowTitle());
    }
    QJsonArray children;
    for (const QObject* child : widget.children()) {
        const auto* shown = qobject_cast<const QWidget*>(child);
        // A dialog can be a child object and still be a window of its own; it is skipped here
        // because shownWindows() lists it at the top level, and would otherwise appear twice. A
        // hidden child drops out with everything below it.
        if (shown && !shown->isWindow() && shown->isVisible()) {
            children.append(describe(*shown));
        }
    }
    if (!children.isEmpty()) {
        node.insert(QStringLiteral("children"), children);
    }
    return node;
}

} // namespace

QByteArray WidgetTreeDump::shownWindows()
{
    QJsonArray windows;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            windows.append(describe(*window));
        }
    }
    return QJsonDocument(windows).toJson(QJsonDocument::Compact);
}

bool WidgetTreeDump::write(const QString& path, const QByteArray& tree)
{
    // replaceFile gives a result that tests true on failure, hence the negation.
    return !PrivateFiles::replaceFile(path, tree);
}

void WidgetTreeDump::startIfAsked(QObject* owner)
{
    const QString path = qEnvironmentVariable("PELORIN_TEST_WIDGET_DUMP");
    if (path.isEmpty()) {
        return;
    }
    auto* timer = new QTimer(owner);
    // Shared because the slot's captures are const: the pointer stays fixed while the bytes behind
    // it change from tick to tick. It starts empty, and even a dump without windows is "[]", so
    // the first tick always tries to write.
    auto last = std::make_shared<QByteArray>();
    QObject::connect(timer, &QTimer::timeout, owner, [path, last] {
        const QByteArray tree = shownWindows();
        // The last tree is updated only after a successful write, so a failed one is tried again
        // on the next tick, even if nothing on screen has changed.
        if (tree != *last && write(path, tree)) {
            *last = tree;
        }
    });
    // Five checks a second; a change that appears and vanishes between two ticks is not recorded.
    timer->start(200);
}

} // namespace pelorin
