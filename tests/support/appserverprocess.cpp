/*
 * Runs the application server executable as a child process for tests and builds the PDM
 * descriptions they import. import() and importFile() write a description into the object's
 * temporary data directory through PdmStore. start() launches the server on that directory and
 * reads its first output line to learn the port, which connectionString() puts into the form the
 * control's logon reads. stop(), suspend() and resume() act on the process by signal, and log()
 * collects its stderr across restarts. logOnToDatabase() wires a TCommonProc to the server much as
 * the control's logon does and checks the ConnectToDBEx answer.
 */
#include "appserverprocess.h"

#include "appserver/pdmstore.h"
#include "control/connect/commonproc.h"
#include "control/connect/remoteconnection.h"
#include "platform/accounts.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

AppServerProcess::AppServerProcess() = default;

AppServerProcess::~AppServerProcess() {
    stop();  // SIGKILL ends a suspended process too
}

bool AppServerProcess::stop() {
    // Returns true when no process runs; otherwise false if the killed process has not finished
    // within 5 s.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        return m_process->waitForFinished(5000);
    }
    return true;
}

bool AppServerProcess::suspend() {
    // The processId() > 0 check keeps pid 0 away from kill(), which would signal the whole process
    // group.
    return m_process && m_process->processId() > 0 && ::kill(pid_t(pid()), SIGSTOP) == 0;
}

bool AppServerProcess::resume() {
    return m_process && m_process->processId() > 0 && ::kill(pid_t(pid()), SIGCONT) == 0;
}

QString AppServerProcess::import(const QByteArray &json) {
    QString error;
    // The description's own files are looked up in the data directory too; an empty string means
    // success.
    return PdmStore::importDescription(m_dir.path(), json, m_dir.path(), &error) ? QString()
                                                                                 : error;
}

QString AppServerProcess::importFile(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return file.errorString();
    }
    QString error;
    // Files the description refers to resolve against the file's directory, not the data
    // directory.
    return PdmStore::importDescription(m_dir.path(), file.readAll(),
                                       QFileInfo(fileName).absolutePath(), &error)
               ? QString()
               : error;
}

QString demoPdmDescriptionFile() {
    return QStringLiteral(ORVANT_DEMO_PDM);
}

bool AppServerProcess::start(const QStringList &arguments) {
    // Drains the old process's stderr into m_log before m_process is replaced.
    log();  // what a stopped process logged stays readable
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // m_port is 0 on the first start and the port read back afterwards, so a restart asks for the
    // same port.
    m_process->start(QStringLiteral(ORVANT_APPSERVER),
                     QStringList{QStringLiteral("serve"), QStringLiteral("--data"), m_dir.path(),
                                 QStringLiteral("--port"), QString::number(m_port)} +
                         arguments);
    if (!m_process->waitForStarted(10000)) {
        m_error = m_process->errorString();
        return false;
    }
    QDeadlineTimer deadline(15000);
    QByteArray out;
    // Reads stdout until a whole line arrives or 15 s have passed in total; a failed wait, by
    // timeout or exit, ends the loop early.
    while (!out.contains('\n') && !deadline.hasExpired()) {
        if (!m_process->waitForReadyRead(int(deadline.remainingTime()))) {
            break;
        }
        out += m_process->readAllStandardOutput();
    }
    const auto match = QRegularExpression(QStringLiteral("listening on [^:]+:(\\d+)"))
                           .match(QString::fromUtf8(out));
    if (!match.hasMatch()) {
        // Both channels go into the error, since the server may have written its reason to either.
        m_error =
            QStringLiteral("the server did not start: %1 %2")
                .arg(QString::fromUtf8(out), QString::fromUtf8(m_process->readAllStandardError()));
        return false;
    }
    m_port = match.captured(1).toInt();
    return true;
}

QString AppServerProcess::connectionString() const {
    return QStringLiteral("DisplayName=127.0.0.1:%1|ConnectionType=1|Host=127.0.0.1|Port=%1")
        .arg(m_port);
}

qint64 AppServerProcess::pid() const {
    // 0 when the server was never started.
    return m_process ? m_process->processId() : 0;
}

QString AppServerProcess::log() {
    if (m_process) {
        // readAllStandardError() consumes what it returns, so the text is kept in m_log and each
        // call adds only what came since the last one.
        m_log += QString::fromUtf8(m_process->readAllStandardError());
    }
    return m_log;
}

QByteArray testIconPng(Qt::GlobalColor colour) {
    // Magenta everywhere except the 8x8 square of pixels 4 to 11 in both directions, which takes
    // `colour`.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    for (int y = 4; y < 12; ++y) {
        for (int x = 4; x < 12; ++x) {
            image.setPixel(x, y, QColor(colour).rgb());
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void logOnToTestDatabase(TCommonProc &proc, const AppServerProcess &server) {
    // The login and password match the "access" entry of testPdmDescription().
    logOnToDatabase(proc, server, QStringLiteral("ТЕСТ"), QStringLiteral("tech"),
                    QStringLiteral("secret"));
}

void logOnToDatabase(TCommonProc &proc, const AppServerProcess &server, const QString &database,
                     const QString &login, const QString &password) {
    proc.CurrentDB = database;
    // A fresh remote connection marked connected before the logon call, with fixed server GUIDs
    // set on it.
    proc.RemoteConnection = std::make_unique<TRemoteConnection>();
    proc.RemoteConnection->SetConnectionParams(server.connectionString());
    proc.RemoteConnection->setServerGUID(QStringLiteral("{392BA982-A82F-44AB-BA8A-69BE25199F73}"));
    proc.RemoteConnection->setWFServerGUID(
        QStringLiteral("{3D7F4F8F-F8A2-4AC5-B9E7-48CBC7CD2749}"));
    proc.RemoteConnection->setConnected(true);
    ServerCall logon =
        serverCall(QStringLiteral("ConnectToDBEx"), {database, login, password});
    proc.RemoteConnection->AppServer().call(logon);
    // A failed QCOMPARE returns only from this helper; the failure is still recorded against the
    // running test.
    QCOMPARE(logon.errCode(), 0);
}

QByteArray testPdmDescription() {
    auto iconOf = [](Qt::GlobalColor c) {
        // Icons are embedded as "base64:" followed by the PNG bytes in base64.
        return QStringLiteral("base64:") + QString::fromLatin1(testIconPng(c).toBase64());
    };
    const QString icon = iconOf(Qt::red);
    const QString green = iconOf(Qt::green);
    const QString blue = iconOf(Qt::blue);
    // The account the tests run under, so account-based logons to ТЕСТ are admitted as well as the
    // SQL login.
    const QString account = Accounts::currentAccount().qualified();
    const QJsonObject description{
        {QStringLiteral("name"), QStringLiteral("ТЕСТ")},
        {QStringLiteral("access"),
         QJsonArray{QJsonObject{{QStringLiteral("login"), QStringLiteral("tech")},
                                {QStringLiteral("password"), QStringLiteral("secret")}},
                    QJsonObject{{QStringLiteral("account"), account}}}},
        {QStringLiteral("attributes"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Обозначение")},
                                {QStringLiteral("type"), 1}},
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("Наименование")},
                                {QStringLiteral("type"), 1}},
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("Масса")},
                                {QStringLiteral("type"), 2}}}},
        {QStringLiteral("links"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Состав")},
                                {QStringLiteral("inverse"), QStringLiteral("Входит в")},
                                {QStringLiteral("icon"), blue}},
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("Самосвязь")},
                                {QStringLiteral("inverse"), QStringLiteral("Самосвязь")},
                                {QStringLiteral("type"), 1}},
                    QJsonObject{{QStringLiteral("name"), QStringLiteral("Документ ДСЕ")},
                                {QStringLiteral("inverse"), QStringLiteral("ДСЕ документа")},
                                {QStringLiteral("icon"), QStringLiteral("base64:AAAA")}}}},
        {QStringLiteral("types"),
         QJsonArray{
             QJsonObject{{QStringLiteral("name"), QStringLiteral("Изделие")},
                         {QStringLiteral("abstract"), true}},
             QJsonObject{
                 {QStringLiteral("name"), QStringLiteral("Деталь")},
                 {QStringLiteral("parent"), QStringLiteral("Изделие")},
                 {QStringLiteral("defaultState"), QStringLiteral("Разработка")},
                 {QStringLiteral("icon"), icon},
                 {QStringLiteral("attributes"),
                  QJsonArray{QStringLiteral("Обозначение"), QStringLiteral("Масса")}},
                 {QStringLiteral("links"),
                  QJsonArray{QJsonObject{{QStringLiteral("link"), QStringLiteral("Состав")},
                                         {QStringLiteral("type"), QStringLiteral("Сборка")}},
                             QJsonObject{{QStringLiteral("link"), QStringLiteral("Самосвязь")},
                                         {QStringLiteral("type"), QStringLiteral("Деталь")}},
                             QJsonObject{{QStringLiteral("link"), QStringLiteral("Состав")},
                                         {QStringLiteral("type"), QStringLiteral("Материал")}}}}},
             QJsonObject{
                 {QStringLiteral("name"), QStringLiteral("Сборка")},
                 {QStringLiteral("parent"), QStringLiteral("Изделие")},
                 {QStringLiteral("attributes"), QJsonArray{QStringLiteral("Наименование")}},
                 {QStringLiteral("links"),
                  QJsonArray{QJsonObject{{QStringLiteral("link"), QStringLiteral("Состав")},
                                         {QStringLiteral("type"), QStringLiteral("Деталь")}}}}},
             QJsonObject{
                 {QStringLiteral("name"), QStringLiteral("Чертёж")},
                 {QStringLiteral("document"), true},
                 {QStringLiteral("icon"), QStringLiteral("base64:AAAA")},
                 {QStringLiteral("links"),
                  QJsonArray{QJsonObject{{QStringLiteral("link"), QStringLiteral("Документ ДСЕ")},
                                         {QStringLiteral("type"), QStringLiteral("Деталь")}}}}},
             QJsonObject{
                 {QStringLiteral("name"), QStringLiteral("Деталь")},
                 {QStringLiteral("icon"), green},
                 {QStringLiteral("attributes"), QJsonArray{QStringLiteral("Наименование")}}},
             QJsonObject{{QStringLiteral("name"), QStringLiteral("Материал")},
                         {QStringLiteral("icon"), blue}},
         }},
    };
    // Serialised as indented JSON text, ready for import().
    return QJsonDocument(description).toJson();
}

QByteArray closedPdmDescription() {
    // A database the tests' account and the tech login cannot reach: only the login other/x and
    // one type.
    return QJsonDocument(
               QJsonObject{
                   {QStringLiteral("name"), QStringLiteral("ЗАКРЫТАЯ")},
                   {QStringLiteral("access"),
                    QJsonArray{QJsonObject{{QStringLiteral("login"), QStringLiteral("other")},
                                           {QStringLiteral("password"), QStringLiteral("x")}}}},
                   {QStringLiteral("types"),
                    QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Деталь")}}}},
               })
        .toJson();
}
