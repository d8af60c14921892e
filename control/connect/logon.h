#pragma once

#include "platform/messageservice.h"

#include <QString>
#include <QStringList>

class IApplication_;
class QWidget;

// The question TCommonProc::askRetry asks in a window owned by `owner` (or on a console): the
// text of why the application server cannot be reached, with Retry and Cancel.
MessageRequest retryQuestion(const QString &text, QWidget *owner);

// Pieces of the application-server logon that need no server (the rest is TCommonProc's).
namespace Logon {

// The database names of a GetDBList text: split at every ",", nothing trimmed; an empty piece
// before a comma is a name, the piece after a trailing comma is not.
QStringList splitDBList(const QString &text);

// The database to open: the first of the list, or else the last one whose name, with the
// letters a to z upper-cased and nothing else changed, equals `defaultDB` (which is stored
// upper-cased already).
QString chooseCurrentDB(const QStringList &databases, const QString &defaultDB);

// The first entry of the user's common server list; a value that is not a list of several
// entries is taken whole.
QString firstCommonServer();

// Whether an application server reporting `version` is new enough: versions are date texts
// compared byte by byte, so "3.0" passes and "20051213" does not.
bool isServerVersionAccepted(const QString &version);

// The full name of Data.ini in the data directory the host names; empty when it names none.
QString dataIniFileName(IApplication_ *host);

}  // namespace Logon
