/*
 * Implements the application object the control calls back into. It counts start-up brackets and
 * reports the busy state through a callback, and answers the data directory for kind 2 only.
 * Broadcasts and diagnostics become text for the report callback, and both are dropped when no
 * such callback is set. The rights chain is a sequence of RightsLink objects created one per step;
 * its last flag gives the logged-on user's modify right, read from the shared reference context
 * when the chain is made.
 */
#include "hostapplication.h"

#include <QDir>

namespace {

// One link of the rights chain. The chain goes application rights (1), module rights (21),
// parameter rights (10); the last link answers the modify right at position 6.
class RightsLink final : public ComObject<IRightsLink> {
public:
    // m_depth counts the links walked from the root, which has depth 0. Only a link at depth 3
    // answers flag.
    RightsLink(int depth, bool mayModify) : m_depth(depth), m_mayModify(mayModify) {}

    ComPtr<IRightsLink> next(int position) override {
        static constexpr int kPath[] = {1, 21, 10};
        // Each depth accepts one position: depth 0 takes 1, depth 1 takes 21 and depth 2 takes 10.
        // Testing m_depth >= 3 first keeps the kPath index in range.
        if (m_depth >= 3 || position != kPath[m_depth]) {
            throw ComError(HR::InvalidArgument, QStringLiteral("the rights object %1 has no "
                                                               "member at position %2")
                                                    .arg(m_depth)
                                                    .arg(position));
        }
        // Every step makes a new, deeper link that carries the same answer. A change to the
        // context after rightsChain was called does not reach a chain already made.
        return makeComObject<RightsLink>(m_depth + 1, m_mayModify).as<IRightsLink>();
    }
    qint16 flag(int position) override {
        if (m_depth != 3 || position != 6) {
            throw ComError(HR::InvalidArgument, QStringLiteral("the rights object %1 has no "
                                                               "flag at position %2")
                                                    .arg(m_depth)
                                                    .arg(position));
        }
        // -1 for true and 0 for false, the COM VARIANT_BOOL convention.
        return m_mayModify ? qint16(-1) : qint16(0);
    }

private:
    int m_depth;
    bool m_mayModify;
};

}  // namespace

HostApplication::HostApplication(QString dataDirectory,
                                 std::shared_ptr<const ReferenceContext> context)
    : m_dataDirectory(std::move(dataDirectory)), m_context(std::move(context)) {}

void HostApplication::bracket(bool finished) {
    // A start adds one and a finish subtracts one, and busy is true while the depth is above zero.
    // For example, two starts and one finish leave depth 1, still busy. An unmatched finish makes
    // the depth negative, which reports not busy.
    m_bracketDepth += finished ? -1 : 1;
    if (m_callbacks.busy) {
        m_callbacks.busy(m_bracketDepth > 0);
    }
}

QString HostApplication::directory(qint32 kind) {
    if (kind != 2) {
        throw ComError(HR::InvalidArgument,
                       QStringLiteral("the host has no directory of kind %1").arg(kind));
    }
    return QDir::toNativeSeparators(m_dataDirectory);
}

void HostApplication::broadcast(qint32 /*kind*/, const QString &name, const QVariant &value) {
    if (!m_callbacks.report) {
        return;
    }
    // The workstation's other programs are told; the pane says so in the interface's words.
    const QString setting = QStringLiteral("%1 = %2").arg(name, value.toString());
    // A SettingChange broadcast gets its own wording; any other name gets the general one.
    m_callbacks.report(name == u"SettingChange"
                           ? QStringLiteral("Оповещение программ: настройки интеграции "
                                            "изменены (%1)")
                                 .arg(setting)
                           : QStringLiteral("Оповещение программ: %1").arg(setting));
}

ComPtr<IRightsLink> HostApplication::rightsChain() {
    // The modify right is read once here and handed down the whole chain.
    return makeComObject<RightsLink>(0, mayModifyParameters()).as<IRightsLink>();
}

void HostApplication::diagnostic(const QString &text) {
    if (m_callbacks.report) {
        m_callbacks.report(text);
    }
}

bool HostApplication::mayModifyParameters() const {
    // If no user matches the logged-on key, the answer is false and nothing is thrown.
    const ReferenceUser *user = m_context->data.user(m_context->data.loggedOnUser);
    return user && user->mayModifyParameters;
}
