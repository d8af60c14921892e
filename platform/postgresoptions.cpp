/*
 * Turns the two command-line options into one connection string. --pg gives the string directly;
 * --pg-file names a file that is read here up to a size limit. Both paths warn on standard error,
 * after the program's name, when the string carries secrets that other users could see, judged by
 * the keywords CappDatabaseParams reports for it. Giving both options is refused, and giving
 * neither yields an empty string, not a failure.
 */
#include "postgresoptions.h"

#include "platform/cappdatabaseparams.h"
#include "platform/outerror.h"
#include "platform/privatefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// A connection string is a line; a larger file is not one.
constexpr qint64 kMaxFileSize = 64 * 1024;

// Warnings never stop the read: the string is still returned after one.
void warn(const QString &text) {
    std::fprintf(stderr, "%s: warning: %s\n", qPrintable(QCoreApplication::applicationName()),
                 text.toLocal8Bit().constData());
}

// The keywords of secrets in a connection string; none when it cannot be read (opening the
// database says why).
QStringList secretsOf(const QString &connInfo) {
    const auto params = CappDatabaseParams::fromConnInfo(connInfo);
    return params ? params->secretKeywords() : QStringList();
}

}  // namespace

// Both options take a value, named in the help text by the third argument.
PostgresOptions::PostgresOptions()
    : pg(QStringLiteral("pg"),
         QStringLiteral("CAPP database on PostgreSQL: a libpq connection string, e.g. "
                        "\"host=H port=P dbname=D user=U sslmode=require\" (the command line is "
                        "visible to every user: give the password by --pg-file, PGPASSWORD, "
                        "~/.pgpass or PGSERVICE)."),
         QStringLiteral("conninfo")),
      pgFile(QStringLiteral("pg-file"),
             QStringLiteral("CAPP database on PostgreSQL: a file that holds the libpq "
                            "connection string (keep it private: chmod 600)."),
             QStringLiteral("file")) {}

std::optional<QString> PostgresOptions::read(const QCommandLineParser &parser,
                                             QString *error) const {
    // Both set is refused before either source is read.
    if (parser.isSet(pg) && parser.isSet(pgFile)) {
        setOutError(error, QStringLiteral("give --pg or --pg-file, not both"));
        return std::nullopt;
    }
    if (parser.isSet(pg)) {
        const QString connInfo = parser.value(pg);
        if (const QStringList secrets = secretsOf(connInfo); !secrets.isEmpty()) {
            warn(QStringLiteral("the %1 given with --pg can be read by every user of this "
                                "computer in the list of processes; give it in a file "
                                "(--pg-file FILE), PGPASSWORD, ~/.pgpass (PGPASSFILE) or a "
                                "service (PGSERVICE) instead")
                     .arg(secrets.join(QStringLiteral(", "))));
        }
        return connInfo;
    }
    // Neither option set is not an error: the result is an empty string rather than nullopt.
    if (!parser.isSet(pgFile)) {
        return QString();
    }
    const QString fileName = parser.value(pgFile);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        setOutError(error, QStringLiteral("cannot read the connection string file %1: %2")
                               .arg(fileName, file.errorString()));
        return std::nullopt;
    }
    // One byte past the limit is read, so that a file of exactly 64 KiB passes and one of 65537
    // bytes or more is refused, without reading the rest of a large file.
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize) {
        setOutError(error, QStringLiteral("%1 is larger than %2 KiB: not a connection string")
                               .arg(fileName)
                               .arg(kMaxFileSize / 1024));
        return std::nullopt;
    }
    // Trimmed so that the file's final newline is not part of the string; a file of only
    // whitespace counts as empty.
    const QString connInfo = QString::fromUtf8(bytes).trimmed();
    if (connInfo.isEmpty()) {
        setOutError(error, QStringLiteral("the connection string file %1 is empty").arg(fileName));
        return std::nullopt;
    }
    // Only read rights for group or others count, and only a string with secrets draws a warning:
    // mode 0644 on a file without a password stays silent.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (const QFileDevice::Permissions mode = QFileInfo(file).permissions();
        (mode & others) && !secretsOf(connInfo).isEmpty()) {
        warn(QStringLiteral("%1 holds a password and can be read by other users (mode %2); "
                            "chmod 600 it")
                 .arg(fileName, PrivateFile::modeText(mode)));
    }
    return connInfo;
}
