#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The real application server, started on a free loopback port with a data directory of its
// own, and stopped (killed) when the object goes.
class AppServerProcess {
public:
    AppServerProcess();
    ~AppServerProcess();

    QString dataDir() const { return m_dir.path(); }
    // Imports a description (JSON text) into the data directory; an empty text on success,
    // otherwise the reason.
    QString import(const QByteArray &json);
    // Imports a description file; its icons are found relative to it.
    QString importFile(const QString &fileName);

    // Starts the server with extra arguments (e.g. "--idle-timeout", "1"); false with error().
    // A server started before listens on the port it had.
    bool start(const QStringList &arguments = {});
    // Stops (kills) the server; start() brings it back on the same port, a new process that
    // knows none of the connections of the old one.
    bool stop();
    // Stops and resumes the running process (SIGSTOP, SIGCONT): a stalled server whose
    // connections stay open but get no answer.
    bool suspend();
    bool resume();
    QString error() const { return m_error; }
    int port() const { return m_port; }
    // "DisplayName=...|ConnectionType=1|Host=127.0.0.1|Port=<port>"
    QString connectionString() const;
    qint64 pid() const;
    QProcess &process() { return *m_process; }
    // What the server logged so far (one line per connection and error).
    QString log();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_error;
    QString m_log;
};

struct TCommonProc;
// Gives `proc` a connection to `server` logged on to the database "ТЕСТ" of
// testPdmDescription() as an SQL login, as the control's logon leaves it; fails the running
// test when the server refuses.
void logOnToTestDatabase(TCommonProc &proc, const AppServerProcess &server);
// The same for any database of the server, with an SQL login it admits.
void logOnToDatabase(TCommonProc &proc, const AppServerProcess &server, const QString &database,
                     const QString &login, const QString &password);

// A 16x16 PNG icon of one colour on a background of another (the top-left pixel), for test
// descriptions.
QByteArray testIconPng(Qt::GlobalColor colour);

// The PDM databases the server tests use: "ТЕСТ" (SQL login tech/secret and the account the
// tests run under) and "ЗАКРЫТАЯ" (login other/x only). ТЕСТ holds, in list order: Деталь
// (icon), Сборка (no icon), Чертёж (a document with broken icon bytes), a second Деталь
// (icon) and Материал (icon), below the abstract type Изделие; links Состав / Входит в,
// Самосвязь (its own inverse, no icon) and Документ ДСЕ / ДСЕ документа.
QByteArray testPdmDescription();
// The repository's demo PDM database (appserver/demo/pdm-demo.json): database "ТЕХНОЛОГИЯ",
// SQL logins of the demo reference data and any account.
QString demoPdmDescriptionFile();
QByteArray closedPdmDescription();
