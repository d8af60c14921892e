#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What a run of orvant-config left: its exit code (-1 when it did not end by itself within two
// minutes), standard output and standard error.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Runs the tool `program` with `arguments` on the data directory `dataDir`, with the registry
// store in `registryDir`.
inline ToolRun runTool(const QString &program, const QStringList &arguments,
                       const QString &dataDir, const QString &registryDir) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANT_REGISTRY_DIR"), registryDir);
    process.setProcessEnvironment(environment);
    process.start(program, arguments + QStringList{QStringLiteral("--data-dir"), dataDir});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput(),
            QString::fromLocal8Bit(process.readAllStandardError())};
}
