// Logging on to the application server: Data.ini, the user check of the logon mode, the
// connection with its retry question, the version check and the list of databases the user may
// open.
#include "logon.h"

#include "control/connect/commonproc.h"
#include "control/connect/hostcontext.h"
#include "control/connect/remoteconnection.h"
#include "control/servers/connectionstring.h"
#include "control/servers/minireg.h"
#include "platform/accounts.h"
#include "platform/inifile.h"
#include "platform/messageservice.h"
#include "platform/wordstrutils.h"

#include <QFileInfo>

namespace {

const QString kSection = QStringLiteral("OrvantX");
const QString kRetryCaption = QStringLiteral("ОРВАНТ-Технолог");
const QString kNoServer = QStringLiteral("(Не определён сервер приложений ОРВАНТ:PLM)");

// Builds the common "ask the administrator" error text around the logged-on user's name.
QString userAdvice(const QString &userName, const QString &what) {
    return QStringLiteral("Для учетной записи пользователя МЕРВИКС \"") + userName +
           QStringLiteral("\" ") + what + QStringLiteral(". Обратитесь к администратору системы");
}

}  // namespace

namespace Logon {

QStringList splitDBList(const QString &text) {
    QStringList names = text.split(u',');
    // "a,b," gives {"a","b"} and "," gives {""}. An empty text gives {""} because its single piece
    // is kept.
    if (names.size() > 1 && names.last().isEmpty()) {
        names.removeLast();
    }
    return names;
}

QString chooseCurrentDB(const QStringList &databases, const QString &defaultDB) {
    // An empty list yields an empty name through value(0).
    QString current = databases.value(0);
    if (defaultDB.isEmpty()) {
        return current;
    }
    for (const QString &name : databases) {
        QString upper = name;
        for (QChar &c : upper) {
            if (c >= u'a' && c <= u'z') {
                c = QChar(c.unicode() - u'a' + u'A');
            }
        }
        // No break: a later match replaces an earlier one, so with {"db","Db"} and "DB" the result
        // is "Db".
        if (upper == defaultDB) {
            current = name;
        }
    }
    return current;
}

QString firstCommonServer() {
    QString list;
    MiniReg::RegGetString(RegistryRoot::CurrentUser,
                          QStringLiteral("SOFTWARE\\DELVARN\\Orvant\\SP"), list);
    const QString separator = QStringLiteral(";");
    // With more than one ";"-separated word the value is cut to the word at position 1; otherwise
    // it is returned exactly as read.
    return WordStrUtils::WordCount(list, separator) > 1
               ? WordStrUtils::ExtractWord(1, list, separator)
               : list;
}

bool isServerVersionAccepted(const QString &version) {
    // Byte order, not number order: "20060101" passes because its fourth byte '6' exceeds '5'.
    return version.toUtf8() >= QByteArrayLiteral("20051214");
}

}  // namespace Logon

QString Logon::dataIniFileName(IApplication_ *host) {
    // A null host, or a host naming no directory, means there is no Data.ini to read.
    QString directory = host ? host->directory(2) : QString();
    if (directory.isEmpty()) {
        return {};
    }
    // "C:\\Data" becomes "C:\\Data/Data.ini"; a name already ending in either slash gets nothing
    // added.
    if (!directory.endsWith(u'/') && !directory.endsWith(u'\\')) {
        directory += u'/';
    }
    return directory + QStringLiteral("Data.ini");
}

QString TCommonProc::dataIniFileName() const {
    return Logon::dataIniFileName(HostApp.get());
}

bool TCommonProc::ConnectToOrvant(QString &error) {
    bool result = true;
    const QString fallbackServer = Logon::firstCommonServer();
    SqlLogin.clear();
    SqlPassword.clear();

    QString connectionString = fallbackServer;
    const QString iniName = dataIniFileName();
    // Without the file, LoginPrompt, DefaultDB and the colours keep the values they already had
    // and the server comes from the registry list.
    if (!iniName.isEmpty() && QFileInfo::exists(iniName)) {
        // A file that cannot be read reads as empty: every key keeps its default.
        const IniDocument ini = IniFile(iniName).read();
        LoginPrompt = ini.readBool(kSection, QStringLiteral("LoginPrompt"), false);
        connectionString = ini.readString(kSection, QStringLiteral("SP"), fallbackServer);
        if (connectionString.isEmpty()) {
            connectionString = fallbackServer;
        }
        // DefaultDB is upper-cased here because chooseCurrentDB compares against it without
        // changing it.
        DefaultDB = ini.readString(kSection, QStringLiteral("DefaultDB")).toUpper();
        const bool lcd = ini.readBool(kSection, QStringLiteral("LCD"), false);
        AttrColumnColor = lcd ? QColor(224, 224, 224) : QColor(240, 240, 240);
        SystemAttrColor = lcd ? QColor(224, 255, 224) : QColor(240, 255, 240);
    }

    TLogonData logon;
    GetLogonData(logon);
    // With LoginPrompt the host's stored SQL credentials are used and both must be non-empty.
    // Otherwise the Windows account recorded for the user must match the one running, compared
    // case-insensitively.
    if (LoginPrompt) {
        SqlLogin = logon.SqlLogin;
        SqlPassword = logon.SqlPassword;
        if (SqlLogin.isEmpty() || SqlPassword.isEmpty()) {
            error =
                userAdvice(logon.UserName, QStringLiteral("не задан или неверно указан SQL логин"));
            return false;
        }
    } else {
        const Accounts::AccountName current = Accounts::currentAccount();
        if (logon.WindowsUserSid.isEmpty()) {
            error =
                userAdvice(logon.UserName, QStringLiteral("не задано имя пользователя Windows"));
            return false;
        }
        // A SID with no account is compared through the qualified name of a default AccountName.
        const QString sidAccount = Accounts::lookupAccountSid(logon.WindowsUserSid)
                                       .value_or(Accounts::AccountName{})
                                       .qualified();
        if (QString::compare(sidAccount, current.qualified(), Qt::CaseInsensitive) != 0) {
            error = QStringLiteral(
                        "Пользователь Windows заданный для учетной записи пользователя "
                        "МЕРВИКС \"") +
                    logon.UserName + QStringLiteral("\" (") + sidAccount +
                    QStringLiteral(")  не совпадает с вошедшим в систему (") + current.qualified() +
                    QStringLiteral("). Обратитесь к администратору системы");
            return false;
        }
    }

    // With no server known at all, the user may edit the server list, and the first entry is then
    // read from the registry again.
    if (connectionString.isEmpty()) {
        if (EditServers) {
            EditServers();
        }
        connectionString = Logon::firstCommonServer();
    }

    // A string that cannot be applied (a port that is not a number) fails inside the
    // connection loop below, where the user can correct it, rather than here.
    RemoteConnection = std::make_unique<TRemoteConnection>();
    try {
        RemoteConnection->setServerParams(connectionString);
    } catch (const ComError &) {
    }

    // Each pass reapplies the string, connects and asks for the version. Success or a rejected
    // version leaves the loop. An exception asks whether to retry, and without an askRetry handler
    // it ends with the failure.
    for (;;) {
        QString failure;
        try {
            result = true;
            error.clear();  // the failure of an earlier try no longer applies
            RemoteConnection->setServerParams(connectionString);
            RemoteConnection->setConnected(true);
            ServerCall files = serverCall(QStringLiteral("WorkWithFileFromClient"), {true});
            RemoteConnection->AppServer().call(files);
            QCborArray none;
            const QString version = RemoteConnection->AppServer()
                                        .call(QStringLiteral("ApplicationVersion"), none)
                                        .toString();
            // A rejected version still breaks out without a retry question; result is false, so
            // the database steps below are skipped.
            if (!Logon::isServerVersionAccepted(version)) {
                result = false;
                error = QStringLiteral(
                    "Версия сервера приложений ОРВАНТ не соответствует минимально необходимой.");
            }
            break;
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());  // ComError keeps its text as UTF-8
        }
        // A half-made connection must not carry over to the next server.
        RemoteConnection->setConnected(false);
        result = false;
        error = QStringLiteral(
                    "Ошибка соединения с сервером приложений Орвант.\r\n\nСервер "
                    "приложений: ") +
                (connectionString.isEmpty() ? kNoServer : connectionString) +
                QStringLiteral("\r\nОшибка: ") + failure;
        if (!askRetry || !askRetry(error)) {
            break;
        }
        if (EditServers) {
            EditServers();
        }
        // After a retry the server is always taken from the registry list, not from Data.ini's SP
        // key.
        connectionString = Logon::firstCommonServer();
    }

    // Both checks are needed: a rejected version leaves the connection open but result false.
    if (result && RemoteConnection->Connected()) {
        DBList.clear();
        // The list must be filled before chooseCurrentDB, since only databases accepting the
        // credentials remain in it.
        UpdateOrvantDBList();
        CurrentDB = Logon::chooseCurrentDB(DBList, DefaultDB);
        ConnectToOrvantCurrentDB();
        // Installed last, so restoring a lost connection reopens whatever CurrentDB holds at that
        // moment, not at installation.
        restoreLostConnections();
    }
    return result;
}

void TCommonProc::restoreLostConnections() {
    TRemoteConnection::Reconnection reconnection;
    // Runs on each restored connection: it repeats the file call made at logon, then reopens the
    // current database when one is chosen.
    reconnection.restore = [this](AppServerSocket &server) {
        ServerCall files = serverCall(QStringLiteral("WorkWithFileFromClient"), {true});
        server.call(files);
        // A database the server refuses now is no failure of the connection: the call that
        // follows gets the server's reason, as on a connection that was never lost.
        if (!CurrentDB.isEmpty()) {
            ServerCall open =
                serverCall(QStringLiteral("ConnectToDBEx"), {CurrentDB, SqlLogin, SqlPassword});
            server.call(open);
        }
    };
    // Without an askRetry handler this answers false, so no retry is attempted. The server is
    // named by its DisplayName parameter when the connection string has one.
    reconnection.retry = [this](const QString &failure) {
        const QString server = RemoteConnection->ConnectionString();
        const QString name =
            vrAddConnection::GetConnParamValue(server, QStringLiteral("DisplayName"));
        return askRetry &&
               askRetry(QStringLiteral("Соединение с сервером приложений ОРВАНТ потеряно, "
                                       "восстановить его не удалось.\r\nСервер приложений: ") +
                        (name.isEmpty() ? server : name) + QStringLiteral("\r\nОшибка: ") +
                        failure +
                        QStringLiteral("\r\nЗапустите сервер приложений и нажмите «Повторить». "
                                       "Чтобы выбрать другой сервер, воспользуйтесь командой "
                                       "«Сервер приложений ОРВАНТ»."));
    };
    RemoteConnection->setReconnection(std::move(reconnection));
}

void TCommonProc::UpdateOrvantDBList() {
    DBList.clear();
    const auto showError = [this](const QString &text) { tell({{Problem::Kind::Error, text}}); };
    ServerCall list = serverCall(QStringLiteral("GetDBList"));
    const QString names = RemoteConnection->call(list).toString();
    // The call's error code is checked on the ServerCall object, not on the returned value.
    if (list.errCode() != 0) {
        showError(list.errText());
        return;
    }
    const QString server = RemoteConnection->ConnectionString();
    if (names.isEmpty()) {
        const QString text = QStringLiteral(
                                 "Нет ни одной доступной базы данных ОРВАНТ (пустой "
                                 "список баз данных).\r\nСервер приложений: ") +
                             server;
        showError(text);
        hostDiagnostic(text);
        return;
    }
    DBList = Logon::splitDBList(names);

    // Keep only the databases that accept the credentials; the server's replies say why not.
    QString refusals;
    // Walking backwards lets removeAt(i) drop an entry without shifting those still to be tried.
    // With {"A","B","C"} and B refused, C is kept, B removed and A kept, leaving {"A","C"}. The
    // refusals collect in reverse list order.
    for (qsizetype i = DBList.size() - 1; i >= 0; --i) {
        ServerCall open =
            serverCall(QStringLiteral("ConnectToDBEx"), {DBList.at(i), SqlLogin, SqlPassword});
        RemoteConnection->call(open);
        if (open.errCode() != 0) {
            refusals +=
                QStringLiteral("\r\n") + DBList.at(i) + QStringLiteral(": ") + open.errText();
            DBList.removeAt(i);
        }
    }
    if (DBList.isEmpty()) {
        const QString text = QStringLiteral(
                                 "Нет ни одной доступной базы данных ОРВАНТ, либо нет доступа ни к "
                                 "одной из найденных баз данных.\r\nПользователь: \"") +
                             SqlLogin + QStringLiteral("\"\r\nСервер приложений: ") + server +
                             refusals;
        showError(text);
        hostDiagnostic(text);
    }
}

bool TCommonProc::ConnectToOrvantCurrentDB(QString *reason) {
    // Without a connection object there is nothing to call, and reason gets a fixed text.
    if (!RemoteConnection) {
        if (reason) {
            *reason = QStringLiteral("Нет соединения с сервером приложений");
        }
        return false;
    }
    ServerCall open =
        serverCall(QStringLiteral("ConnectToDBEx"), {CurrentDB, SqlLogin, SqlPassword});
    try {
        RemoteConnection->call(open);  // a lost connection is restored first
    } catch (const ComError &failure) {
        if (reason) {
            // The retry box of a connection the user gave up on said it all.
            *reason = failure.result() == HR::Abort ? QString() : failure.message();
        }
        return false;
    }
    // The server's error code decides; a non-zero code is also passed to the host's diagnostics
    // before being returned as the reason.
    if (open.errCode() == 0) {
        return true;
    }
    hostDiagnostic(open.errText());
    if (reason) {
        *reason = open.errText();
    }
    return false;
}

// The request carries a question icon, the fixed caption, Retry and Cancel buttons, and the given
// owner window.
MessageRequest retryQuestion(const QString &text, QWidget *owner) {
    return {.icon = MessageIcon::Question,
            .caption = kRetryCaption,
            .text = text,
            .buttons = MessageButton::Retry | MessageButton::Cancel,
            .owner = owner};
}
