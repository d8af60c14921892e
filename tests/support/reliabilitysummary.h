#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QtDebug>

// One line of the reliability summary that the test suite prints at its end: logged, and
// written to <ORVANT_SUMMARY_DIR>/<area>.txt when the suite sets that directory (a test
// program reports each area once; a later run replaces the line).
inline void reportReliability(const QString &area, const QString &line) {
    const QString text = area + QStringLiteral(": ") + line;
    qInfo().noquote() << text;
    const QString dir = qEnvironmentVariable("ORVANT_SUMMARY_DIR");
    if (dir.isEmpty() || !QDir().mkpath(dir)) {
        return;
    }
    QFile file(QDir(dir).filePath(area + QStringLiteral(".txt")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(text.toUtf8() + '\n');
    }
}
