#pragma once

#include <QString>

// A demo data directory for the host: Data.ini, reference data (an administrator, a second
// administrator in another group, and a technologist without the modify right), a CAPP model
// with process-planning classes, attributes and filters, and a CAPP database on SQLite with the
// settings tables and a small sample of integration settings. The names of PDM types, links
// and attributes in the sample are those of the demo PDM database of the application server.
namespace DemoData {

struct Options {
    // The application server written into Data.ini (key SP); empty leaves the choice to the
    // per-user server list.
    QString server;
    // The Windows account SID bound to the two administrators; empty: the account running
    // this program.
    QString accountSid;
};

// Creates `directory` when missing; fails when it already holds any of the files.
bool write(const QString &directory, const Options &options, QString *error = nullptr);

}  // namespace DemoData
