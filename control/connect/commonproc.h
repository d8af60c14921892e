#pragma once

#include "control/connect/adoexistconnection.h"
#include "control/connect/hostapplication.h"
#include "control/connect/icondecoder.h"
#include "control/connect/lockholder.h"
#include "control/connect/records.h"
#include "platform/outcome.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMultiHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class TRemoteConnection;

// A list of 16x16 icons; tree views and lists store indices into it.
using ImageList = QList<QImage>;

// A PDM name the stored settings use and the open PDM database lacks, with where a load met it.
struct MissingName {
    // The order of a listing. No load checks attribute names against the PDM database so far.
    enum class Kind { Type, Link, Attribute };
    // Where the name was met: the page (the context of the report's lines), how many times,
    // and the first few places (the captions of the nodes it belongs to), each once a page.
    struct Use {
        QString page;
        qint64 count = 0;
        QStringList examples;
    };
    static constexpr qsizetype kMaxExamples = 5;  // over all uses of a name

    Kind kind = Kind::Type;
    QString name;           // as stored
    bool required = false;  // some use drops its node or row without it
    QList<Use> uses;        // in the order they were first met

    // Counts one use; an example place is kept while the name has fewer than kMaxExamples.
    void addUse(const QString &page, const QString &place, bool requiredHere);
};

// What the loads read in place of PDM names the open database lacks, as if the stored settings
// had always used the replacements: the administrator's answer to a PDM upgrade that renamed
// types and links. Only the names a load's checks find missing are looked up, so a name the
// database knows is never replaced. Nothing is written until a save writes the pages.
struct NameMap {
    using Key = std::pair<MissingName::Kind, QString>;
    // By kind and stored name: the replacement, a name the database knows; nullopt: the name
    // is dropped, with the rows that cannot do without it ("удалить").
    QMap<Key, std::optional<QString>> replacements;
    // KeepStored: a mapped name is read as it is stored, unreported; the load then shows what
    // the tables hold, to compare the mapped settings with.
    enum class Use { Apply, KeepStored };
    Use use = Use::Apply;
    // How many names the loads have read as replaced or dropped so far: a load that raised it
    // shows what its tables do not hold.
    qint64 applied = 0;

    bool isEmpty() const { return replacements.isEmpty(); }
    // Each replaced name with its replacement (the names dropped are not in it).
    QHash<QString, QString> renames() const;
    // The entries of `other` over those of this map.
    void merge(const NameMap &other);
};

// The control's shared data: connections, PDM metadata, the CAPP class model and the flags of
// the running configurator. One exists from implCreate to implDestroy; every part reads it.
// Arrays are lists; their counts are their sizes.
struct TCommonProc {
    TCommonProc();
    ~TCommonProc();
    TCommonProc(const TCommonProc &) = delete;
    TCommonProc &operator=(const TCommonProc &) = delete;

    // A data module for a trial of settings beside this one: the same PDM metadata, CAPP class
    // model, user, PDM database name and name map, on `connection`; no application server, no
    // host, no lock, and a report (validation lines, missing names, failures, rows read) of
    // its own. What its loads read is what this module's loads would read from `connection`.
    std::unique_ptr<TCommonProc> trialCopy(std::unique_ptr<TADOExistConnection> connection) const;

    ImageList OrvantTypesImageList;  // the default icons first, then the type icons
    ImageList OrvantLinksImageList;
    ImageList DefaultOrvantTypesImageList;  // fixed: three default type icons
    // The type icons of the last metadata load, by their bytes: the Add-type dialog shows the
    // same pictures for the type hierarchy it asks for.
    IconDecoder typeIcons;

    QList<TOrvantElementType> OrvantTypes;
    QList<TOrvantLinkType> OrvantLinks;
    QList<TOrvantAttrElement> OrvantAttributes;

    QList<TGelvorClassElement> GelvorClasses;
    QList<TGelvorFilterElement> GelvorFilters;
    QStringList GelvorAttributeNames;  // distinct over all classes, first-seen order, any case

    bool TablesLocked = false;
    // PARAMVALUE of the lock row this configurator wrote (the moment of locking): it tells
    // that row from those of the same user's other configurators. Empty when it wrote none.
    // While it is set, the connection also holds one count of the user's advisory lock.
    QString LockMoment;
    // The settings tables' change marker as it was before the last load (settingswrite.h): a
    // writer finds it there still, or writes nothing. Unknown (nullopt) until a load reads it.
    std::optional<LockRow> SettingsMarker;
    bool LoginPrompt = false;
    QString SqlLogin;
    QString SqlPassword;
    QString UserName;
    QString CurrentDB;
    QStringList DBList;
    QStringList ValidationErrors;  // each message once, compared without regard to case
    // The names behind the report's "not found" lines, by kind and name, filled by the name
    // checks of metadata.h; cleared before a load as ValidationErrors is, but kept after the
    // report is shown, and saved and restored with it around an import's read-back.
    QMap<std::pair<MissingName::Kind, QString>, MissingName> MissingNames;
    // The replacements of missing names the loads apply; empty unless the administrator gave
    // a map. The tables hold the stored names until a save writes the pages, so the map stays
    // for the loads that follow, until the user has the settings read anew.
    NameMap NameReplacements;
    // Settings tables a load could not read, each with the database's reason. What is shown
    // is then incomplete, and a save would replace the unread rows by nothing: the control
    // stays read-only until a load succeeds.
    QStringList LoadFailures;
    // How many rows the reads of each settings table returned since it was last cleared (a
    // page's load reads its tables once): set against the rows a save of what was loaded would
    // write, it tells how many rows the load left out, which that save deletes.
    QHash<QString, qint64> RowsRead;
    QString DefaultDB;

    std::unique_ptr<TRemoteConnection> RemoteConnection;
    std::unique_ptr<TADOExistConnection> DBConnection;
    ComPtr<IApplication_> HostApp;

    // Background of the read-only PDM attribute columns and of system attribute rows; Data.ini
    // "LCD" picks the darker pair for screens that wash out pale colours.
    QColor AttrColumnColor = QColor(240, 240, 240);
    QColor SystemAttrColor = QColor(240, 255, 240);

    // Opens the server-list dialog, modal, and returns when it is closed. Logon calls it when
    // no server is configured and when the user asks to retry a failed connection; without
    // one (no user interface) those steps read the lists as they are.
    std::function<void()> EditServers;
    // Asks whether to try the application server again (true: retry), with the text of why it
    // cannot be reached: after a failed logon and when a lost connection could not be restored.
    // Without one nothing is tried again.
    std::function<bool(const QString &text)> askRetry;
    // Tells the user of a problem met on the way of a longer step, at once: the logon's (the
    // database list refused or empty), and a page's load or save in a configuration session.
    // Without one it goes untold (the step's result says what matters).
    std::function<void(const Problem &problem)> tellProblem;
    // Tells each of `problems` (tellProblem), when there is one to tell them to.
    void tell(const Problems &problems) const;

    // Full logon to the application server: Data.ini, the logon data, the user check of the
    // logon mode, the connection with its retry question, the version check, the database list
    // and the current database. False with `error` saying why. After a logon the connection
    // restores itself when lost (restoreLostConnections).
    bool ConnectToOrvant(QString &error);
    // From now on a lost application-server connection is opened again at the next call, with
    // the logon's connection string, the file exchange and ConnectToDBEx of CurrentDB with the
    // SQL login; when that fails, the retry question (askRetry) names the server and the
    // failure, and declining it ends the call with ComError HR::Abort.
    void restoreLostConnections();
    // Refills DBList with the databases of the server that accept the user's credentials.
    void UpdateOrvantDBList();
    // Makes CurrentDB the server's current database, restoring a lost connection first; false
    // with the reason when the server cannot be reached or refuses the database, and with an
    // empty reason when the user gave up restoring the connection at the retry question,
    // which told why.
    bool ConnectToOrvantCurrentDB(QString *reason = nullptr);
    // The full name of Data.ini in the host's data directory; empty when the host names none.
    QString dataIniFileName() const;

    // Adds a message to ValidationErrors unless it is there already (without regard to case).
    // Takes about the same time however many lines the list holds.
    void addValidationError(const QString &message);
    // For addValidationError(): the lines of ValidationErrors by the hash of their case fold,
    // and the state of the list they were taken from (its buffer, size and last line), so that
    // a list cleared or replaced by other code is indexed again.
    struct ValidationIndex {
        QMultiHash<size_t, qsizetype> lines;
        const QString *data = nullptr;
        qsizetype size = 0;
        QString last;
    } validationIndex;
    // Sends "OrvantXConfig: " + text to the host's diagnostic operation (nothing without a
    // host). Like every host call, a failure raises ComError in the caller.
    void hostDiagnostic(const QString &text) const;
    // The host's main window, owner of message boxes; null without a host.
    QWidget *hostWindow() const;
};
