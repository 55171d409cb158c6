/*
 * Polls the visible top-level windows on a timer, describes each as a JSON tree and saves the
 * result when it differs from the last one saved. describe calls itself for child widgets, so
 * nesting in the JSON follows nesting on screen. Without the environment variable no timer is
 * made.
 */
#include "app/WidgetTreeDump.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace pelorin {

namespace {

QJsonObject describe(const QWidget& widget)
{
    QJsonObject node{{QStringLiteral("class"), QString::fromLatin1(widget.metaObject()->className())}};
    if (!widget.objectName().isEmpty()) {
        node.insert(QStringLiteral("name"), widget.objectName());
    }
    QString text;
    // Only these four kinds give a text; other widgets are known by class, name and children.
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        text = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        text = button->text();
    } else if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) {
        text = field->text();
    } else if (const auto* document = qobject_cast<const QTextEdit*>(&widget)) {
        text = document->toPlainText();
    }
    if (!text.isEmpty()) {
        node.insert(QStringLiteral("text"), text);
    }
    if (widget.isWindow()) {
        node.insert(QStringLiteral("title"), widget.windowTitle());
    }
    QJsonArray children;
    for (const QObject* child : widget.children()) {
        const auto* shown = qobject_cast<const QWidget*>(child);
        // A child that is a window of its own is skipped, since the top-level list already brings
        // it and it would appear twice. A hidden child leaves out its whole subtree.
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

void WidgetTreeDump::startIfAsked(QObject* owner)
{
    const QString path = qEnvironmentVariable("PELORIN_TEST_WIDGET_DUMP");
    if (path.isEmpty()) {
        return;
    }
    auto* timer = new QTimer(owner);
    // Shared with the timer's callback, so the last saved text outlives this call and lasts from
    // tick to tick.
    auto last = std::make_shared<QByteArray>();
    QObject::connect(timer, &QTimer::timeout, owner, [path, last] {
        QJsonArray windows;
        for (const QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) {
                windows.append(describe(*window));
            }
        }
        // Even with no window shown this gives "[]", which differs from the empty start value, so
        // the first tick tries to write.
        const QByteArray text = QJsonDocument(windows).toJson(QJsonDocument::Compact);
        if (text == *last) {
            return;
        }
        QSaveFile file(path);
        // The text is remembered only after the commit, so a failed write is tried again on the
        // next tick. QSaveFile replaces the target at commit, so a reader does not find a
        // half-written file.
        if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit()) {
            *last = text;
        }
    });
    timer->start(200);
}

} // namespace pelorin
