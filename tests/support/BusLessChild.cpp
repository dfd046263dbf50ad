/*
 * Starts the running executable a second time under a changed environment and reports whether it
 * exited normally with code 0.
 */
#include "BusLessChild.h"

#include <QCoreApplication>
#include <QProcess>

bool RunBusLessChild(const QMap<QString, QString>& extraEnv, QByteArray* output)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=/nonexistent/velm-test-bus"));
    // Applied after the bus address, so an entry in extraEnv with that key would replace it.
    for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it)
        env.insert(it.key(), it.value());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    const bool finished = child.waitForFinished(120000);
    *output = child.readAll();
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}
