/*
 * Gathers computer names from three sources in a fixed order: this computer's host name, the hosts
 * file, then the server lists in the registry store. The NameCollector shared by the steps trims
 * each name, skips empty ones and keeps only the first spelling of a name seen under any case, so
 * the result keeps the order in which names were first found.
 */
#include "computerlist.h"

#include "connectionstring.h"
#include "regsplist.h"

#include <QFile>
#include <QHostInfo>
#include <QRegularExpression>

namespace vrAddConnection {

namespace {

class NameCollector {
public:
    void add(const QString &name) {
        const QString trimmed = name.trimmed();
        // The case-insensitive check means "MyHost" after "myhost" is dropped, the earlier
        // spelling winning.
        if (!trimmed.isEmpty() && !m_names.contains(trimmed, Qt::CaseInsensitive)) {
            m_names.append(trimmed);
        }
    }
    QStringList names() const { return m_names; }

private:
    QStringList m_names;
};

// Host names of a hosts file: every field after the address, up to a comment. The names
// that only address this computer's loopback and IPv6 service groups are left out.
void addHostsFile(const QString &fileName, NameCollector &names) {
    QFile file(fileName);
    // A missing or unreadable hosts file adds nothing; the other sources still count.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return;
    }
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        line.truncate(line.indexOf(u'#') < 0 ? line.size() : line.indexOf(u'#'));
        const QStringList fields = line.split(blanks, Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < fields.size(); ++i) {
            const QString &name = fields.at(i);
            if (name.compare(u"localhost", Qt::CaseInsensitive) != 0 &&
                !name.startsWith(u"ip6-", Qt::CaseInsensitive)) {
                names.add(name);
            }
        }
    }
}

void addServerLists(NameCollector &names) {
    QStringList lists;
    QString text;
    // A failed read leaves text cleared by MiniReg::RegGetString, so it adds an empty list that
    // yields no entries.
    RegSPList::RGetString(QLatin1String(RegSPList::kCommonValue), text);
    lists.append(text);
    RegSPList::RGetStringLM(QLatin1String(RegSPList::kCommonValue), text);
    lists.append(text);
    for (const RegSPList::Application &application : RegSPList::kApplications) {
        RegSPList::RGetString(QString::fromUtf8(application.valueName), text);
        lists.append(text);
    }
    for (const QString &list : std::as_const(lists)) {
        for (const QString &entry : list.split(u';', Qt::SkipEmptyParts)) {
            // DCOM entries give their computer and socket entries their host; web entries and any
            // other type add nothing.
            const ConnectionParams params = ConnectionParams::fromConnectionString(entry);
            if (params.type == ConnectionParams::Dcom) {
                names.add(params.computer);
            } else if (params.type == ConnectionParams::Socket) {
                names.add(params.address);
            }
        }
    }
}

}  // namespace

QStringList GetComputerList(const QString &hostsFile) {
    NameCollector names;
    names.add(QHostInfo::localHostName());
    addHostsFile(hostsFile, names);
    addServerLists(names);
    return names.names();
}

}  // namespace vrAddConnection
