#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The per-user lists of application servers: one common list ("SP") and an own list for each
// of five applications that replaces it, under "Software\\Delvarn\\Orvant". The machine-wide
// "SP" is a read-only default of the common list.
namespace RegSPList {

inline constexpr auto kKeyPath = "Software\\Delvarn\\Orvant";
inline constexpr auto kCommonValue = "SP";

// The writers can say why they failed (a store file that cannot be read or replaced).
bool RSetString(const QString &name, const QString &value, QString *error = nullptr);
bool RGetString(const QString &name, QString &value);
bool RGetStringLM(const QString &name, QString &value);
bool RDelValue(const QString &name, QString *error = nullptr);

struct Application {
    const char *displayName;
    const char *valueName;
};

// In their fixed order, indexes 0 to 4.
inline constexpr std::array<Application, 5> kApplications{{
    {"Клиент", "ClientSP"},
    {"Конфигуратор", "ConfiguratorSP"},
    {"Дизайнер форм", "FormDesignerSP"},
    {"Импорт", "ImportSP"},
    {"WorkFlow", "WorkFlowSP"},
}};

struct ServerList {
    QStringList entries;  // connection strings, the user's order of preference
    bool usesCommonList = true;
};

// The list that applies to application `index`: its own value when present and not empty,
// else the user's common list when present and not empty, else the machine's common list.
// Entries are split at every ";", so two in a row give an empty entry.
ServerList readServerList(int index);
// Joins the entries with ";". With the common list, the application's own value is deleted
// and the user's common list written; otherwise only its own value is written.
void writeServerList(int index, const QStringList &entries, bool useCommonList);

}  // namespace RegSPList
