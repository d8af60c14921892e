// The application server: serves PDM databases over TCP, imports descriptions, generates
// large databases for benchmarks.
#include "appserver/pdmstore.h"
#include "appserver/protocolserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTextStream>

#include <csignal>
#include <tuple>

#include <sys/resource.h>

namespace {

// Writes the text and a newline to standard error and returns the code, so that main can end with
// "return fail(...)". The default 1 marks a failed run; callers pass 2 for bad arguments or
// commands.
int fail(const QString &text, int code = 1) {
    QTextStream(stderr) << text << '\n';
    return code;
}

}  // namespace

int main(int argc, char *argv[]) {
    // The application object must exist before parser.process(app), which reads the arguments from
    // it. Its event loop runs only at the end, in app.exec().
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvant-appserver"));
    // With SIGPIPE ignored, writing to a socket whose client has already closed returns an error.
    // Otherwise the default action would end the whole server.
    std::signal(SIGPIPE, SIG_IGN);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "PDM application server.\n"
        "  serve                 answer clients (default)\n"
        "  import FILE.json      import a PDM database description into the data directory\n"
        "  generate NAME         build a large synthetic PDM database"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("serve, import or generate"));
    // The default "." keeps the databases in the current working directory.
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Data directory."),
                                        QStringLiteral("dir"), QStringLiteral("."));
    const QCommandLineOption addressOption(QStringLiteral("address"),
                                           QStringLiteral("Address to listen on (127.0.0.1)."),
                                           QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    // A port of 0 lets the system choose. The port actually bound is read back from server.port()
    // and printed below.
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port (4804; 0 picks a free one)."),
                                        QStringLiteral("port"), QStringLiteral("4804"));
    const QCommandLineOption versionOption(QStringLiteral("version-text"),
                                           QStringLiteral("Version the server reports."),
                                           QStringLiteral("text"), QStringLiteral("20240115"));
    const QCommandLineOption idleOption(QStringLiteral("idle-timeout"),
                                        QStringLiteral("Seconds a silent client is kept (600)."),
                                        QStringLiteral("seconds"), QStringLiteral("600"));
    const QCommandLineOption typesOption(QStringLiteral("types"),
                                         QStringLiteral("generate: types (2000)."),
                                         QStringLiteral("n"), QStringLiteral("2000"));
    const QCommandLineOption attributesOption(QStringLiteral("attributes"),
                                              QStringLiteral("generate: attributes per type (20)."),
                                              QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption linksOption(QStringLiteral("links"),
                                         QStringLiteral("generate: links per type (10)."),
                                         QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption maxReplyOption(
        QStringLiteral("max-reply-mib"),
        QStringLiteral("Largest reply, also of _Blob, in MiB (64); larger ones are refused."),
        QStringLiteral("mib"), QStringLiteral("64"));
    const QCommandLineOption cacheOption(
        QStringLiteral("cache-mib"),
        QStringLiteral("Memory for the metadata answers kept encoded, in MiB (64)."),
        QStringLiteral("mib"), QStringLiteral("64"));
    const QCommandLineOption turnOption(
        QStringLiteral("requests-per-turn"),
        QStringLiteral("Requests of one connection answered before the others get their turn "
                       "(32)."),
        QStringLiteral("n"), QStringLiteral("32"));
    // A flag without a value: only parser.isSet is asked, below.
    const QCommandLineOption typeByTypeOption(
        QStringLiteral("type-by-type"),
        QStringLiteral("Refuse GetInfoAboutAllTypes, as a server that answers type by type."));
    parser.addOptions({dataOption, addressOption, portOption, versionOption, idleOption,
                       maxReplyOption, cacheOption, turnOption, typesOption, attributesOption,
                       linksOption, typeByTypeOption});
    // process() handles --help and ends the program on an unknown option or a missing option
    // value. Nothing after it runs in those cases.
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    // With no positional argument the command is "serve". A second positional argument is only
    // used by import and generate.
    const QString command = positional.value(0, QStringLiteral("serve"));
    const QString dataDir = parser.value(dataOption);
    QString error;

    // import needs exactly the command and one file. The size test comes first, so a missing file
    // name is refused before the empty path is opened.
    if (command == u"import") {
        QFile file(positional.value(1));
        if (positional.size() != 2 || !file.open(QIODevice::ReadOnly)) {
            return fail(QStringLiteral("import needs a readable description file"), 2);
        }
        // The description's own directory is the base against which icon paths are resolved and
        // confined.
        const auto name = PdmStore::importDescription(dataDir, file.readAll(),
                                                      QFileInfo(file).absolutePath(), &error);
        if (!name) {
            return fail(QStringLiteral("Import failed: %1").arg(error));
        }
        QTextStream(stdout) << "Imported PDM database " << *name << '\n';
        return 0;
    }
    if (command == u"generate") {
        if (positional.size() != 2) {
            return fail(QStringLiteral("generate needs a database name"), 2);
        }
        // The counts are not checked here. Text that is not a number becomes 0.
        if (!PdmStore::generate(dataDir, positional.value(1), parser.value(typesOption).toInt(),
                                parser.value(attributesOption).toInt(),
                                parser.value(linksOption).toInt(), &error)) {
            return fail(QStringLiteral("Generate failed: %1").arg(error));
        }
        QTextStream(stdout) << "Generated PDM database " << positional.value(1) << '\n';
        return 0;
    }
    // Anything else than import, generate or serve ends with code 2 before any server is built.
    if (command != u"serve") {
        return fail(QStringLiteral("unknown command \"%1\"").arg(command), 2);
    }

    ProtocolServer::Settings settings;
    settings.dataDir = dataDir;
    settings.version = parser.value(versionOption);
    // Seconds become milliseconds: 600 gives 600000. A non-numeric or negative value yields a
    // value of at most 0, which the next test refuses.
    settings.idleTimeoutMs = parser.value(idleOption).toInt() * 1000;
    settings.typeByTypeOnly = parser.isSet(typeByTypeOption);
    bool portOk = false;
    // toUInt fails on negative or non-numeric text. The range test below keeps the later narrowing
    // to quint16 exact.
    const uint port = parser.value(portOption).toUInt(&portOk);
    // Text that is not an IP address gives a null QHostAddress, which is refused below.
    const QHostAddress address(parser.value(addressOption));
    if (!portOk || port > 65535 || address.isNull() || settings.idleTimeoutMs <= 0) {
        return fail(QStringLiteral("bad --address, --port or --idle-timeout"), 2);
    }
    // Replies up to 1 GiB: a frame's length has four bytes, and the control takes 512 MiB.
    bool limitsOk = true;
    // Each tuple holds an option, its allowed MiB range and the Settings field to fill. Shifting
    // by 20 turns MiB into bytes: 64 gives 67108864. The shift is done in qint64, so 65536 MiB
    // (2^36 bytes) does not overflow an int.
    for (const auto &[option, low, high, target] :
         {std::tuple{&maxReplyOption, 1, 1024, &settings.maxReplyBytes},
          std::tuple{&cacheOption, 0, 65536, &settings.replyCacheBytes}}) {
        bool ok = false;
        const int mib = parser.value(*option).toInt(&ok);
        // limitsOk stays false once any value fails. The field is still written, but main returns
        // before the settings are used.
        limitsOk = limitsOk && ok && mib >= low && mib <= high;
        *target = qint64(mib) << 20;
    }
    bool turnOk = false;
    settings.requestsPerTurn = parser.value(turnOption).toInt(&turnOk);
    if (!limitsOk || !turnOk || settings.requestsPerTurn < 1) {
        return fail(QStringLiteral("bad --max-reply-mib (1 to 1024), --cache-mib (0 to 65536) or "
                                   "--requests-per-turn (at least 1)"),
                    2);
    }
    // Every client holds a descriptor: allow as many as the system lets this process have, so
    // that a crowd of clients does not run the server out of them.
    rlimit descriptors{};
    // Only the soft limit is raised, up to the hard limit. The result of setrlimit is not checked,
    // so the server runs on with the current limit if raising it fails.
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 &&
        descriptors.rlim_cur < descriptors.rlim_max) {
        descriptors.rlim_cur = descriptors.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &descriptors);
    }
    ProtocolServer server(settings);
    // The port fits quint16 here, since it was range-checked above. On failure the error text
    // comes from listen.
    if (!server.listen(address, quint16(port), &error)) {
        return fail(QStringLiteral("Cannot listen on %1:%2: %3")
                        .arg(address.toString())
                        .arg(port)
                        .arg(error));
    }
    // The first line on standard output says where the server listens (scripts read the port).
    QTextStream(stdout) << "listening on " << address.toString() << ':' << server.port()
                        << Qt::endl;
    // The event loop runs until the application quits. Its result becomes the process's exit code.
    return app.exec();
}
