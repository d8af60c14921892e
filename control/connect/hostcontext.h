#pragma once

#include "control/connect/records.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class IApplication_;

// The host context of the control: the logged-on user and the user groups from the host's
// reference system, and the CAPP database connection the host lends (the class model is in
// classmodel.h). None of these operations shows a message box or raises: what cannot be read stays
// empty.

// The logged-on user. Fields stay empty (GroupFlag false) from the first one that cannot be
// read on; with nobody logged on only empty fields come back.
void GetLogonData(TLogonData &data);

// The text coded as three decimal digits per character (Windows-1251 codes): "065066" is
// "AB". A group that is not such a code is skipped; a shorter last group is read the same way.
QString CodeToString(const QString &text);

// Appends "key=name" for every group that is not a service group.
void LoadGroups(QStringList &list);

// The names of the groups of LoadGroups, each in double quotes, separated by ";". A group
// whose key came before gets that earlier group's name.
void GetUserGroupList(QString &result);

// The host's open CAPP database connection; an invalid QSqlDatabase when there is none.
QSqlDatabase GetServerConnection();

// The host's answer to whether its logged-on user may modify parameters: the rights chain
// from the application object, positions 1, 21 and 10, then flag 6. A failing host call
// raises ComError.
bool mayModifyParameters(IApplication_ &host);
