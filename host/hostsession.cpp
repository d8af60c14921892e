/*
 * Opens a HostSession from command-line options. `read` turns the parsed options into a
 * HostOptions, and `open` then does its checks in order: the data directory, the reference data
 * and the choice of logged-on user, and the model file. It next registers each user's account,
 * opens the CAPP database, registers the two host classes and creates the application object.
 * Every failure returns null, with the reason set through setOutError. The reference-system
 * factory and the application share one ReferenceContext. The destructor undoes everything in
 * reverse and closes the named database connection last.
 */
#include "hostsession.h"

#include "control/connect/cappmodel.h"
#include "control/connect/referencesystem.h"
#include "host/cappmodelfile.h"
#include "platform/accounts.h"
#include "platform/outerror.h"
#include "platform/sqldatabase.h"

#include <QDir>
#include <QFileInfo>

namespace {

// "DOMAIN\name" as the reference data writes an account.
std::optional<Accounts::AccountName> accountName(const QString &text) {
    // Only the first backslash splits the text. "AB\cd" gives domain "AB" and name "cd", and
    // "A\B\C" gives domain "A" and name "B\C". "\cd" (slash at 0) and "AB\" (slash last) give
    // nullopt.
    const qsizetype slash = text.indexOf(u'\\');
    if (slash <= 0 || slash == text.size() - 1) {
        return std::nullopt;
    }
    return Accounts::AccountName{text.left(slash), text.mid(slash + 1)};
}

}  // namespace

HostSessionOptions::HostSessionOptions()
    : dataDir(QStringLiteral("data-dir"),
              QStringLiteral("Data directory (default: the current one)."),
              QStringLiteral("dir")),
      user(QStringLiteral("user"),
           QStringLiteral("The logged-on user, by key or name; \"\" for nobody (default: the "
                          "one reference.json names)."),
           QStringLiteral("user")) {}

std::optional<HostOptions> HostSessionOptions::read(const QCommandLineParser &parser,
                                                    QString *error) const {
    HostOptions options;
    // An empty value is kept as is; open turns it into the current directory.
    options.dataDirectory = parser.value(dataDir);
    // The user is set only when --user is given, so an absent option stays nullopt, while --user
    // "" gives an empty string that open reads as nobody.
    if (parser.isSet(user)) {
        options.user = parser.value(user);
    }
    const auto connInfo = postgres.read(parser, error);
    if (!connInfo) {
        return std::nullopt;
    }
    options.postgresConnInfo = *connInfo;
    return options;
}

// An empty data directory means ".", and the absolute path is what the session keeps and reports.
std::unique_ptr<HostSession> HostSession::open(const HostOptions &options, QString *error) {
    const QFileInfo directory(options.dataDirectory.isEmpty() ? QStringLiteral(".")
                                                              : options.dataDirectory);
    if (!directory.isDir()) {
        setOutError(error, QStringLiteral("the data directory %1 does not exist")
                               .arg(directory.absoluteFilePath()));
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it here.
    std::unique_ptr<HostSession> session(new HostSession);
    session->m_dataDirectory = directory.absoluteFilePath();
    const QDir dir(session->m_dataDirectory);

    auto data = ReferenceData::load(dir.filePath(QLatin1String(ReferenceData::kFileName)), error);
    if (!data) {
        return nullptr;
    }
    // With nullopt the logged-on user stays as the reference data names it. An empty text clears
    // it. Any other text must find a user, and the user's key is stored even when the text gave a
    // name.
    if (options.user) {
        const ReferenceUser *user =
            options.user->isEmpty() ? nullptr : data->findUser(*options.user);
        if (!options.user->isEmpty() && !user) {
            setOutError(error,
                        QStringLiteral("the reference data has no user \"%1\"").arg(*options.user));
            return nullptr;
        }
        data->loggedOnUser = user ? user->key : QString();
    }
    // The model is read again whenever the control asks for it; a file that cannot be read
    // now is reported before anything starts.
    if (!CappModelFile::load(dir.filePath(QLatin1String(CappModelFile::kFileName)), error)) {
        return nullptr;
    }
    // Users without a SID, or whose account text has no usable DOMAIN\name form, are skipped
    // without a message.
    for (const ReferenceUser &user : data->users) {
        if (const auto account = accountName(user.account); account && !user.windowsSid.isEmpty()) {
            Accounts::registerAccount(user.windowsSid, *account);
        }
    }

    CappDatabaseParams params;
    if (!options.postgresConnInfo.isEmpty()) {
        QString reason;
        const auto parsed = CappDatabaseParams::fromConnInfo(options.postgresConnInfo, &reason);
        if (!parsed) {
            setOutError(error, QStringLiteral("bad PostgreSQL parameters: %1").arg(reason));
            return nullptr;
        }
        params = *parsed;
    } else {
        const QString file = dir.filePath(QLatin1String(kCappDatabaseFileName));
        if (!QFileInfo(file).isFile()) {
            setOutError(error, QStringLiteral("the CAPP database %1 does not exist (create it "
                                              "with orvant-createdb or orvant-host --make-demo)")
                                   .arg(file));
            return nullptr;
        }
        params = CappDatabaseParams::sqlite(file);
    }
    // The name is kept so the destructor can close this connection. It is cleared on failure so
    // the destructor, which runs when the null result drops the session, closes nothing.
    session->m_connectionName = QStringLiteral("orvant-host-capp");
    QString reason;
    const QSqlDatabase database = SqlDatabase::open(params, session->m_connectionName, &reason);
    if (!database.isValid() || !database.isOpen()) {
        session->m_connectionName.clear();
        setOutError(
            error,
            QStringLiteral("cannot open the CAPP database %1: %2").arg(params.describe(), reason));
        return nullptr;
    }

    // The context holds its own copy of the reference data and the database handle. The factory
    // lambdas and the application keep it alive through shared pointers.
    session->m_context = std::make_shared<ReferenceContext>(ReferenceContext{*data, database});
    const std::shared_ptr<const ReferenceContext> context = session->m_context;
    session->m_referenceSystem = std::make_unique<ClassRegistration>(
        ReferenceSystemIds::classId(), [context] { return createReferenceSystem(context); });
    const QString dataDirectory = session->m_dataDirectory;
    session->m_cappModel = std::make_unique<ClassRegistration>(
        CappModelIds::classId(), [dataDirectory] { return createCappModel(dataDirectory); });
    // On failure the returned null destroys the session, and its destructor drops whichever
    // registration did succeed.
    if (!session->m_referenceSystem->isRegistered() || !session->m_cappModel->isRegistered()) {
        setOutError(error, QStringLiteral("another host session holds the host's classes"));
        return nullptr;
    }
    session->m_application = makeComObject<HostApplication>(dataDirectory, context);
    return session;
}

HostSession::~HostSession() {
    // The application and the registrations go first, so no new objects of the host's classes are
    // made from the context while the database is being closed.
    m_application.reset();
    m_cappModel.reset();
    m_referenceSystem.reset();
    if (m_context) {
        // Objects that still hold the context then see an invalid database, which the context
        // treats as having no connection. The named connection is closed only after that.
        m_context->cappDatabase = QSqlDatabase();
    }
    if (!m_connectionName.isEmpty()) {
        SqlDatabase::close(m_connectionName);
    }
}
