#pragma once

#include <QString>
#include <QStringList>

namespace vrAddConnection {

// The computers this system knows of, for the computer drop-down of the connection editor:
// this computer, the names of the hosts file, and the computers named by the server lists
// of every application (DCOM names and socket hosts). Each name once (compared without regard
// to case), in the order found. A typed name works whether or not it is listed.
QStringList GetComputerList(const QString &hostsFile = QStringLiteral("/etc/hosts"));

}  // namespace vrAddConnection
