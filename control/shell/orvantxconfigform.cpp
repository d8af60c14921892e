#include "orvantxconfigform.h"

#include "control/connect/hostcontext.h"
#include "control/connect/remoteconnection.h"
#include "control/servers/widgets/selectspform.h"
#include "platform/messageservice.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Конфигуратор ОРВАНТ-Технолог");

// The host's rights chain: positions 1, 21 and 10 lead to the object whose position 6 answers
// the right to modify parameters.
bool mayModifyParameters(IApplication_ &host) {
    ComPtr<IRightsLink> link = comRequired(host.rightsChain(), "the host's rights chain");
    for (const int position : {1, 21, 10}) {
        link = comRequired(link->next(position), "a link of the host's rights chain");
    }
    return link->flag(6) != 0;
}

}  // namespace

TOrvantXConfigForm::TOrvantXConfigForm(ModuleObjectCount *module, QWidget *parent)
    : QWidget(parent), m_dockableContainer(module) {
    setObjectName(QStringLiteral("OrvantXConfigForm"));
    setWindowTitle(kCaption);
    createControls();
}

TOrvantXConfigForm::~TOrvantXConfigForm() {
    releaseSession();
}

void TOrvantXConfigForm::createControls() {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    MainToolBar = new QToolBar(this);
    MainToolBar->setObjectName(QStringLiteral("MainToolBar"));
    MainToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    MainToolBar->setMovable(false);
    DBLabel = new QLabel(QStringLiteral(" База данных ОРВАНТ: "), MainToolBar);
    DBLabel->setObjectName(QStringLiteral("DBLabel"));
    MainToolBar->addWidget(DBLabel);
    OrvantDBListCombo = new QComboBox(MainToolBar);
    OrvantDBListCombo->setObjectName(QStringLiteral("OrvantDBListCombo"));
    OrvantDBListCombo->setFixedWidth(154);
    MainToolBar->addWidget(OrvantDBListCombo);
    MainToolBar->addSeparator();
    const auto addButton = [this](const char *name, const QString &text,
                                  QStyle::StandardPixmap icon, bool enabled) {
        QAction *action = MainToolBar->addAction(style()->standardIcon(icon), text);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(text);
        action->setEnabled(enabled);
        return action;
    };
    Open_MainMenuButton =
        addButton("Open_MainMenuButton", QStringLiteral("Обновить данные из базы"),
                  QStyle::SP_BrowserReload, false);
    SaveAll_MainMenuButton =
        addButton("SaveAll_MainMenuButton", QStringLiteral("Сохранить все изменения"),
                  QStyle::SP_DialogSaveButton, false);
    MainToolBar->addSeparator();
    SP_MainMenuButton = addButton("SP_MainMenuButton", QStringLiteral("Сервер приложений ОРВАНТ"),
                                  QStyle::SP_DriveNetIcon, true);
    layout->addWidget(MainToolBar);

    // The pages join the page control as they are built; until a load it stays disabled.
    MainPageControl = new QTabWidget(this);
    MainPageControl->setObjectName(QStringLiteral("MainPageControl"));
    MainPageControl->setEnabled(false);
    layout->addWidget(MainPageControl, 1);
}

void TOrvantXConfigForm::implOwner(const ComPtr<IDispatch> &owner) {
    if (!owner) {
        m_dockableContainer.Disconnect();
        return;
    }
    const auto container = owner.as<IDockableContainer>();
    if (!container) {
        throw ComError(HR::NoInterface,
                       QStringLiteral("the owner is not a dock container (IDockableContainer)"));
    }
    m_dockableContainer.ConnectTo(container);
    m_dockableContainer.SetCaption(windowTitle());
}

void TOrvantXConfigForm::implCreate(const ComPtr<IDispatch> &application, qint32 &result) {
    result = 0;
    const auto host = application.as<IApplication_>();
    if (!host) {
        throw ComError(HR::NoInterface,
                       QStringLiteral("the host application object does not answer IApplication_"));
    }
    host->bracket(false);
    try {
        startUp(host);
    } catch (...) {
        // The failure goes back to the host; the closing bracket must not replace it.
        try {
            host->bracket(true);
        } catch (...) {
        }
        throw;
    }
    host->bracket(true);
}

void TOrvantXConfigForm::startUp(const ComPtr<IApplication_> &host) {
    if (CommonProc) {
        throw ComError(HR::Unexpected, QStringLiteral("the configurator is running already"));
    }
    if (!mayModifyParameters(*host.get())) {
        MessageService::current().message(
            {.icon = MessageIcon::Warning,
             .caption = kCaption,
             .text = QStringLiteral("Извините, но у вас нет прав на модификацию параметров."),
             .buttons = MessageButton::Ok,
             .owner = QApplication::activeWindow()});
        return;
    }
    CommonProc = std::make_unique<TCommonProc>();
    CommonProc->HostApp = host;
    CommonProc->EditServers = [] { RegSPList::EditServers(); };
    m_ownerWindow = CommonProc->hostWindow();
    CommonProc->DBConnection = std::make_unique<TADOExistConnection>(GetServerConnection());
    TLogonData logon;
    GetLogonData(logon);
    CommonProc->UserName = logon.UserName;
    logOnAndLoadPages();
}

void TOrvantXConfigForm::logOnAndLoadPages() {
    // The application-server logon, the database list and the load of the pages plug in here.
}

void TOrvantXConfigForm::implDestroy() {
    // Before the release: the save question for unsaved changes and removing the lock row,
    // both for pages loaded from a logged-on server.
    releaseSession();
    m_dockableContainer.Disconnect();
}

void TOrvantXConfigForm::releaseSession() noexcept {
    m_ownerWindow = nullptr;
    if (!CommonProc) {
        return;
    }
    // The borrowed connection first (it only rolls back, it never closes the host's
    // connection), then the server connection, then the shared data itself.
    CommonProc->DBConnection.reset();
    CommonProc->RemoteConnection.reset();
    CommonProc.reset();
}
