/*
 * Builds the shell script that waits for a process to end, optionally swaps the app folder, and
 * starts the app again. start saves the script in the work folder and runs it from there;
 * startRelaunch passes the same text inline and leaves the swap and clean-up arguments empty. Both
 * rely on scriptArguments matching the order in which the script reads $1 to $5.
 */
#include "update/SwapScript.h"

#include "update/AppBundle.h"
#include "update/FileSystemError.h"

#include <QDir>
#include <QProcess>
#include <QSaveFile>

namespace pelorin {

namespace {

QStringList scriptArguments(qint64 processID, std::chrono::milliseconds wait, const QString& newApp,
                            const QString& destination, const QString& work)
{
    return {QString::number(processID), QString::number(wait.count()), newApp, destination, work};
}

void startDetached(const QStringList& arguments)
{
    // From "/", so the script holds no folder it is about to move.
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), arguments, QStringLiteral("/"))) {
        throw FileSystemError(QStringLiteral("The update script could not be started."));
    }
}

} // namespace

// The wait counts 50 per round, so a bound of 60000 allows 1200 sleeps. The raw text ends inside
// an open quote, which the appended executable path and closing quote complete.
QString SwapScript::text()
{
    return QStringLiteral(R"(#!/bin/sh
pid=$1; bound=$2; new=$3; dest=$4; work=$5
waited=0
while kill -0 "$pid" 2>/dev/null; do
    if [ "$waited" -ge "$bound" ]; then
        if [ -n "$work" ]; then rm -rf -- "$work"; fi
        exit 1
    fi
    sleep 0.05
    waited=$((waited + 50))
done
if [ -n "$new" ]; then
    rm -rf -- "$dest.previous"
    if mv -- "$dest" "$dest.previous"; then
        if mv -- "$new" "$dest"; then
            rm -rf -- "$dest.previous"
        else
            rm -rf -- "$dest"
            mv -- "$dest.previous" "$dest"
        fi
    fi
fi
if [ -n "$work" ]; then rm -rf -- "$work"; fi
exec "$dest/)") +
           AppBundle::executablePath() + QStringLiteral("\"\n");
}

void SwapScript::start(const Arguments& arguments)
{
    const QString path = QDir(arguments.work).filePath(fileName());
    // QSaveFile puts the file in place only on commit, so a failed write leaves no partial script
    // to run.
    QSaveFile file(path);
    const QByteArray bytes = text().toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw FileSystemError(file.errorString());
    }
    // The path goes to /bin/sh as an argument, so the script needs no execute permission.
    startDetached(QStringList{path} + scriptArguments(arguments.processID, arguments.wait, arguments.newApp,
                                                      arguments.destination, arguments.work));
}

void SwapScript::startRelaunch(qint64 processID, std::chrono::milliseconds wait, const QString& destination)
{
    // After -c and the text, sh takes the next word as $0; without "relaunch" there, the process
    // ID would land in $0 and every argument would shift by one.
    startDetached(QStringList{QStringLiteral("-c"), text(), QStringLiteral("relaunch")} +
                  scriptArguments(processID, wait, QString(), destination, QString()));
}

} // namespace pelorin
