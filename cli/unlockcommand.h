#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>

class HostSession;

// orvant-config unlock: removes the lock rows a configurator left behind when it ended
// abnormally, for an administrator with the modify right. It needs the CAPP database only, not
// the application server.
//
//   orvant-config unlock --holder NAME [--force] --data-dir DIR [--user KEY|NAME] [--pg CONNINFO]
//
// Exit codes: 0 removed; 2 no holder given, or the logged-on user may not modify parameters;
// 4 the rows could not be removed; 5 NAME holds no lock; 6 refused: NAME's configurator is
// still connected to the PostgreSQL database (--force removes its lock all the same).
struct UnlockOptions {
    UnlockOptions();
    QList<QCommandLineOption> all() const { return {holder, force}; }

    QCommandLineOption holder;
    QCommandLineOption force;
};

// Runs the command in an open host session and answers the exit code.
int runUnlock(HostSession &host, const QCommandLineParser &parser, const UnlockOptions &options);
