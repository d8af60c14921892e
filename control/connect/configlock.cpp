#include "configlock.h"

#include "control/connect/commonproc.h"
#include "control/connect/lockholder.h"

#include <QDateTime>
#include <QSqlRecord>
#include <QThread>

namespace {

const QString kTable = QStringLiteral("ORVANTD");
const QString kLocked = QStringLiteral("Locked");

// PostgreSQL keeps quoted column names as written, so there the columns are created unquoted
// (folded to lower case) for the unquoted statements below to reach them.
QString createStatement(const TCommonProc &proc) {
    if (proc.DBConnection->database().driverName() == u"QPSQL") {
        return QStringLiteral(
            "create table ORVANTD (USERNAME VARCHAR(100), PARAMNAME "
            "VARCHAR(100), PARAMVALUE VARCHAR(100))");
    }
    return QStringLiteral(
        "create table ORVANTD (\"USERNAME\" VARCHAR(100), \"PARAMNAME\" "
        "VARCHAR(100), \"PARAMVALUE\" VARCHAR(100))");
}

bool lockTableExists(const TCommonProc &proc) {
    const QStringList names = proc.DBConnection->tableNames();
    return std::any_of(names.begin(), names.end(), [](QString name) {
        for (QChar &c : name) {
            if (c >= u'a' && c <= u'z') {
                c = QChar(c.unicode() - u'a' + u'A');
            }
        }
        return name == kTable;
    });
}

QString lockMoment() {
    return lockMomentText(QDateTime::currentDateTime());
}

// Whether this user's lock row of `moment` is in the table; a failing query counts as no.
bool lockRowExists(const TCommonProc &proc, const QString &moment) {
    auto rows = proc.DBConnection->select(
        QStringLiteral("select USERNAME from ORVANTD where (USERNAME = ?) and (PARAMNAME = ?) "
                       "and (PARAMVALUE = ?)"),
        {proc.UserName, kLocked, moment});
    return rows && rows->next();
}

// Forgets the lock row this configurator wrote (it is gone or was never committed) together
// with the advisory lock that went with it.
void forgetOwnRow(TCommonProc &proc) {
    if (!proc.LockMoment.isEmpty()) {
        releaseLockLiveness(*proc.DBConnection, proc.UserName);
        proc.LockMoment.clear();
    }
}

// The first lock row when it belongs to another user: the one that makes the settings
// read-only. Creates ORVANTD when it is missing.
std::optional<LockRow> heldByAnother(TCommonProc &proc) {
    if (!lockTableExists(proc)) {
        proc.DBConnection->exec(createStatement(proc));  // a failure leaves the settings free
        return std::nullopt;
    }
    auto rows = proc.DBConnection->select(
        QStringLiteral("select * from ORVANTD where (PARAMNAME = ?)"), {kLocked});
    if (!rows) {
        proc.hostDiagnostic(
            QStringLiteral("Отсутствует возможность блокировки таблиц (IsTablesLocked)."));
        return std::nullopt;
    }
    if (!rows->next()) {
        return std::nullopt;
    }
    const QSqlRecord row = rows->record();
    LockRow holder{row.value(QStringLiteral("USERNAME")).toString(),
                   row.value(QStringLiteral("PARAMVALUE")).toString()};
    if (holder.user == proc.UserName) {
        return std::nullopt;
    }
    return holder;
}

QString lockedMessage(const LockRow &holder) {
    return QStringLiteral("Заблокировано на изменение пользователем \"") + holder.user +
           QStringLiteral("\"\r\nот ") + holder.moment +
           QStringLiteral(". Данные доступны только для чтения.");
}

}  // namespace

QString IsTablesLocked(TCommonProc &proc) {
    const std::optional<LockRow> holder = heldByAnother(proc);
    return holder ? lockedMessage(*holder) : QString();
}

bool LockTables(TCommonProc &proc, QString *error) {
    // The moment names the row. A second configurator of the same user that locks within the
    // same second waits for the next one, so that each removes only its own row.
    QString moment = lockMoment();
    for (int tries = 0; tries < 3 && lockRowExists(proc, moment); ++tries) {
        QThread::msleep(1005 - QTime::currentTime().msec());
        moment = lockMoment();
    }
    if (proc.DBConnection->exec(
            QStringLiteral(
                "insert into ORVANTD (USERNAME, PARAMNAME, PARAMVALUE) values (?, ?, ?)"),
            {proc.UserName, kLocked, moment}, error)) {
        proc.LockMoment = moment;
        holdLockLiveness(*proc.DBConnection, proc.UserName);
        return true;
    }
    proc.hostDiagnostic(QStringLiteral("Невозможно заблокировать таблицы (LockTables)."));
    return false;
}

bool UnLockTables(TCommonProc &proc) {
    if (proc.DBConnection->exec(
            QStringLiteral("delete from ORVANTD where (USERNAME = ?) and (PARAMNAME = ?) and "
                           "(PARAMVALUE = ?)"),
            {proc.UserName, kLocked, proc.LockMoment})) {
        forgetOwnRow(proc);
        return true;
    }
    proc.hostDiagnostic(QStringLiteral("Невозможно разблокировать таблицы (UnLockTables)."));
    return false;
}

void SendSettingChangeEvent(TCommonProc &proc, qint32 code) {
    if (code != 0 && proc.HostApp) {
        proc.HostApp->broadcast(3, QStringLiteral("SettingChange"), QVariant(code));
    }
}

LockDecision lockDecision(TCommonProc &proc) {
    LockDecision decision;
    // A reload keeps the lock this configurator holds, without another row.
    if (proc.TablesLocked && !proc.LockMoment.isEmpty() && lockRowExists(proc, proc.LockMoment)) {
        return decision;
    }
    forgetOwnRow(proc);
    // The first failure says why the row cannot be written (a read-only database, a full disk):
    // the later statements only fail for the same reason or for its consequences.
    QString writeError;
    const auto failedWith = [&](const QString &error) {
        if (writeError.isEmpty()) {
            writeError = error;
        }
    };
    QString error;
    if (!lockTableExists(proc) &&
        !proc.DBConnection->exec(createStatement(proc), {}, &error)) {
        failedWith(error);  // the settings stay free; the write below says the rest
    }
    proc.TablesLocked = true;
    // Without the guard (the table could not be made) the check and the write still run, as
    // two steps.
    const bool guarded = proc.DBConnection->beginExclusiveTransaction(kTable, &error);
    if (!guarded) {
        failedWith(error);
    }
    std::optional<LockRow> lockedBy;
    bool locked = false;
    if (TADOExistConnection::interrupted(&error)) {
        failedWith(error);  // no lock is taken once the program stops
    } else {
        lockedBy = heldByAnother(proc);
        if (!lockedBy) {
            locked = LockTables(proc, &error);
            if (!locked) {
                failedWith(error);
            }
        }
    }
    if (guarded) {
        if (locked) {
            if (!proc.DBConnection->commit(&error)) {
                failedWith(error);
                proc.hostDiagnostic(
                    QStringLiteral("Невозможно заблокировать таблицы (LockTables)."));
                locked = false;
                // The row is not there: end the transaction on the host's connection, and
                // let the advisory lock (taken inside it, kept by the session) go too.
                proc.DBConnection->rollback();
                forgetOwnRow(proc);
            }
        } else {
            proc.DBConnection->rollback();
        }
    }
    if (lockedBy) {
        proc.TablesLocked = false;
        decision = {false, lockedMessage(*lockedBy), QStringLiteral("Ошибка"), lockedBy, {}};
    } else if (!locked) {
        proc.TablesLocked = false;
        decision = {false,
                    QStringLiteral("Невозможно заблокировать на изменение таблицы - структура "
                                   "открывается только для чтения!"),
                    QStringLiteral("База данных"), std::nullopt, writeError};
        if (!writeError.isEmpty()) {
            decision.warning += QStringLiteral("\r\nПричина: ") + writeError;
        }
    }
    return decision;
}
