/*
 * Edits one application-server connection in a modal dialog: a DCOM computer, a socket address and
 * port, or a web URL with user, password and optional proxy. The three kinds share one set of
 * widgets, and a radio group chooses which page of a stacked layout is visible. Any edit to the
 * computer, address, port or URL, and any change of type, rebuilds a ConnectionParams value from
 * all the fields and shows its alias in the read-only field at the top. Loading goes from a
 * connection string through setParams into the widgets, and reading goes from the widgets through
 * params() back to a string. OK and "Проверить ..." trim and validate the fields first.
 */
#include "addconnectionform.h"

#include "control/connect/remoteconnection.h"
#include "control/servers/computerlist.h"
#include "platform/messageservice.h"
#include "platform/widgets/helpwindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedLayout>
#include <QStyle>

#include <functional>

namespace {

// All three parameter pages carry this caption, so which page is showing can only be told from the
// selected radio button.
const QString kParametersCaption = QStringLiteral("Параметры соединения");

// An editable drop-down that asks for its items when it first opens.
class ComputerComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Set after construction; runs just before the drop-down opens, so the list can be filled late
    // instead of while the dialog is being built.
    std::function<void()> beforePopup;
    void showPopup() override {
        if (beforePopup) {
            beforePopup();
        }
        QComboBox::showPopup();
    }
};

// Names the edit and adds it as a labelled row; the form's parent widget becomes its parent.
QLineEdit *addLineEdit(QFormLayout *form, const QString &label, const char *name) {
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    form->addRow(label, edit);
    return edit;
}

const QString kHelpHtml = QStringLiteral(
    "<h3>Настройка соединения</h3>"
    "<p>Соединение описывает один сервер приложений ОРВАНТ.</p>"
    "<ul><li><b>DCOM - соединение</b>: имя компьютера, на котором работает сервер. Имя можно "
    "ввести или выбрать из списка известных компьютеров.</li>"
    "<li><b>Socket - соединение</b>: IP-адрес или имя компьютера и порт сервера (по умолчанию "
    "4804).</li>"
    "<li><b>Web - соединение</b>: адрес (URL), пользователь, пароль и, при необходимости, "
    "прокси-сервер.</li></ul>"
    "<p>Кнопка «Проверить ...» соединяется с сервером и сообщает результат. Пробелы в начале "
    "и в конце полей удаляются. Значения не должны содержать символов «|», «=» и «;».</p>");

}  // namespace

// Starts on DCOM, so page 0 is showing and the alias reflects the empty computer field.
TfrmAddConnection::TfrmAddConnection(QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmAddConnection"));
    setWindowTitle(QStringLiteral("Настройка соединения"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    createControls();
    // At least 431 x 276 pixels, larger if the layout asks for more, and fixed so the user cannot
    // resize it.
    setFixedSize(sizeHint().expandedTo(QSize(431, 276)));
    SetConnectionType(ConnectionParams::Dcom);
}

void TfrmAddConnection::createControls() {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
    top->addWidget(icon);
    // The first letter is a Latin C, as it always was.
    top->addWidget(new QLabel(QStringLiteral("Cоединение:"), this));
    // Display only: its text is always replaced by updateAlias and never read back into the
    // parameters.
    edServerAlias = new QLineEdit(this);
    edServerAlias->setObjectName(QStringLiteral("edServerAlias"));
    edServerAlias->setEnabled(false);
    top->addWidget(edServerAlias, 1);
    layout->addLayout(top);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto *middle = new QHBoxLayout;
    auto *typeBox = new QGroupBox(QStringLiteral("Тип соединения"), this);
    typeBox->setObjectName(QStringLiteral("rgConnectionType"));
    auto *typeLayout = new QVBoxLayout(typeBox);
    rgConnectionType = new QButtonGroup(this);
    const QString captions[] = {QStringLiteral("DCOM - соединение"),
                                QStringLiteral("Socket - соединение"),
                                QStringLiteral("Web - соединение")};
    // Each button's id is its position (0 DCOM, 1 socket, 2 web), which must match the order the
    // pages are added below, since SetConnectionType uses one index for both.
    for (int i = 0; i < 3; ++i) {
        auto *radio = new QRadioButton(captions[i], typeBox);
        rgConnectionType->addButton(radio, i);
        typeLayout->addWidget(radio);
    }
    typeLayout->addStretch();
    middle->addWidget(typeBox);

    m_parameterPages = new QStackedLayout;
    // Each call adds a page at the next index of the stacked layout and returns the page with its
    // form for adding rows.
    const auto addGroup = [&](const char *name) {
        auto *group = new QGroupBox(kParametersCaption, this);
        group->setObjectName(QLatin1String(name));
        m_parameterPages->addWidget(group);
        auto *form = new QFormLayout(group);
        return std::pair{group, form};
    };
    QFormLayout *form = nullptr;
    std::tie(gbDcom, form) = addGroup("gbDcom");
    auto *computers = new ComputerComboBox(gbDcom);
    // fillComputerList runs its body once; later opens of the list only show the items already
    // loaded.
    computers->beforePopup = [this] { fillComputerList(); };
    cbComp = computers;
    cbComp->setObjectName(QStringLiteral("cbComp"));
    cbComp->setEditable(true);
    // Typed names are not added as items, so the list keeps only what GetComputerList returned.
    cbComp->setInsertPolicy(QComboBox::NoInsert);
    form->addRow(QStringLiteral("Компьютер:"), cbComp);

    std::tie(gbSocket, form) = addGroup("gbSocket");
    edAddress = addLineEdit(form, QStringLiteral("IP-адрес:"), "edAddress");
    sePort = new QSpinBox(gbSocket);
    sePort->setObjectName(QStringLiteral("sePort"));
    // Covers every TCP port number; a larger value set through setParams is clamped to 65535 by
    // the spin box.
    sePort->setRange(0, 65535);
    sePort->setValue(ConnectionParams::kDefaultPort);
    form->addRow(QStringLiteral("Порт:"), sePort);

    std::tie(gbWeb, form) = addGroup("gbWeb");
    edURL = addLineEdit(form, QStringLiteral("URL:"), "edURL");
    edUser = addLineEdit(form, QStringLiteral("Пользователь:"), "edUser");
    edPassword = addLineEdit(form, QStringLiteral("Пароль:"), "edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    cbUseProxy = new QCheckBox(QStringLiteral("Использовать прокси-сервер"), gbWeb);
    cbUseProxy->setObjectName(QStringLiteral("cbUseProxy"));
    form->addRow(cbUseProxy);
    edProxy = addLineEdit(form, QStringLiteral("Прокси-сервер:"), "edProxy");
    // Disabled until "Использовать прокси-сервер" is checked, which the toggled connection below
    // takes care of.
    edProxy->setEnabled(false);
    middle->addLayout(m_parameterPages, 1);
    layout->addLayout(middle, 1);

    auto *bottom = new QHBoxLayout;
    const auto addButton = [&](const QString &text, const char *name) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        // Stops buttons from taking Enter when they have focus, so Enter always reaches the
        // default OK button.
        button->setAutoDefault(false);
        bottom->addWidget(button);
        return button;
    };
    btnTestConnection = addButton(QStringLiteral("Проверить ..."), "btnTestConnection");
    bottom->addStretch();
    btnOk = addButton(QStringLiteral("OK"), "btnOk");
    btnOk->setDefault(true);
    btnCancel = addButton(QStringLiteral("Отмена"), "btnCancel");
    btnHelp = addButton(QStringLiteral("Справка"), "btnHelp");
    layout->addLayout(bottom);

    // The user, password and proxy fields are not connected, so editing them leaves the alias as
    // it is.
    connect(rgConnectionType, &QButtonGroup::idClicked, this,
            &TfrmAddConnection::SetConnectionType);
    connect(cbComp, &QComboBox::editTextChanged, this, &TfrmAddConnection::updateAlias);
    connect(edAddress, &QLineEdit::textChanged, this, &TfrmAddConnection::updateAlias);
    connect(sePort, &QSpinBox::textChanged, this, &TfrmAddConnection::updateAlias);
    connect(edURL, &QLineEdit::textChanged, this, &TfrmAddConnection::updateAlias);
    connect(cbUseProxy, &QCheckBox::toggled, edProxy, &QWidget::setEnabled);
    connect(btnOk, &QPushButton::clicked, this, &TfrmAddConnection::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnTestConnection, &QPushButton::clicked, this,
            &TfrmAddConnection::btnTestConnectionClick);
    connect(btnHelp, &QPushButton::clicked, this, &TfrmAddConnection::btnHelpClick);
}

void TfrmAddConnection::SetConnectionType(int index) {
    // Ids outside DCOM..Web are ignored, which also covers the -1 that checkedId gives when no
    // button is checked.
    if (index < ConnectionParams::Dcom || index > ConnectionParams::Web) {
        return;
    }
    // The group is exclusive, so checking this button unchecks the others; this keeps the radio
    // buttons in step when the type is set from code.
    rgConnectionType->button(index)->setChecked(true);
    m_parameterPages->setCurrentIndex(index);
    updateAlias();
}

int TfrmAddConnection::connectionType() const {
    // -1 until a button is checked; the constructor checks one, so after construction one of 0..2
    // is expected.
    return rgConnectionType->checkedId();
}

QString TfrmAddConnection::alias() const {
    return edServerAlias->text();
}

void TfrmAddConnection::updateAlias() {
    // Builds the full parameter value each time, so the alias reflects the selected type and the
    // current fields.
    edServerAlias->setText(params().alias());
}

ConnectionParams TfrmAddConnection::params() const {
    ConnectionParams p;
    // A missing selection (-1) becomes 0, so the value read back is a DCOM connection rather than
    // an invalid type.
    p.type = ConnectionParams::Type(qMax(0, connectionType()));
    p.computer = cbComp->currentText();
    p.address = edAddress->text();
    // cleanText is the digits without prefix or suffix, kept as text because ConnectionParams
    // stores the port as a string.
    p.port = sePort->cleanText();
    p.url = edURL->text();
    p.user = edUser->text();
    p.password = edPassword->text();
    p.useProxy = cbUseProxy->isChecked();
    p.proxy = edProxy->text();
    return p;
}

void TfrmAddConnection::setParams(const ConnectionParams &p) {
    cbComp->setEditText(p.computer);
    edAddress->setText(p.address);
    // A port that is not a number, for example "abc" or an empty string, leaves the spin box at
    // its previous value instead of setting 0.
    bool numeric = false;
    const int port = p.port.toInt(&numeric);
    if (numeric) {
        sePort->setValue(port);
    }
    edURL->setText(p.url);
    edUser->setText(p.user);
    edPassword->setText(p.password);
    edProxy->setText(p.proxy);
    // toggled fires only when the check state changes, so the enabled state is also set directly
    // below.
    cbUseProxy->setChecked(p.useProxy);
    edProxy->setEnabled(p.useProxy);
    // Comes last, so the alias is recalculated once every field holds the loaded values.
    SetConnectionType(p.type);
}

void TfrmAddConnection::SetConnectionString(const QString &connectionString) {
    // The current fields go in as the second argument, so on a fresh dialog they are the DCOM type
    // and the default port.
    setParams(ConnectionParams::fromConnectionString(connectionString, params()));
}

QString TfrmAddConnection::FstConnectionString() const {
    return params().toConnectionString();
}

bool TfrmAddConnection::IsValidConnData() {
    ConnectionParams p = params();
    // Written back so the user sees the trimmed values; for example, " host " becomes "host" in
    // the field even if the check then fails.
    p.trim();
    setParams(p);
    return p.isValid();
}

void TfrmAddConnection::fillComputerList() {
    // The flag is set before loading, so the list is read once even if the lookup returns nothing.
    if (m_computersListed) {
        return;
    }
    m_computersListed = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Adding items to an empty editable combo box makes the first item current and replaces the
    // typed text, so it is saved here and put back afterwards.
    const QString typed = cbComp->currentText();
    cbComp->addItems(vrAddConnection::GetComputerList());
    cbComp->setEditText(typed);
    QGuiApplication::restoreOverrideCursor();
}

void TfrmAddConnection::btnOkClick() {
    // An invalid entry keeps the dialog open, with its fields already trimmed.
    if (IsValidConnData()) {
        accept();
    }
}

void TfrmAddConnection::btnTestConnectionClick() {
    // Tests only what IsValidConnData accepts, and the trimmed fields are also what the test
    // connects with.
    if (!IsValidConnData()) {
        return;
    }
    MessageRequest box;
    box.caption = applicationTitle();
    box.owner = this;
    TRemoteConnection connection;
    // Exceptions that do not derive from std::exception are not caught here and leave the method
    // before any message is shown.
    try {
        connection.setServerParams(FstConnectionString());
        connection.setConnected(true);
        box.icon = MessageIcon::Information;
        box.text = QStringLiteral("Соединение с сервером приложений прошло успешно");
    } catch (const std::exception &e) {
        box.icon = MessageIcon::Error;
        box.text = QStringLiteral("Ошибка соединения с сервером приложений:\r\n") +
                   QString::fromUtf8(e.what());
    }
    // Runs after both success and failure, so a connection opened by the test is closed before the
    // result box appears.
    connection.setConnected(false);
    MessageService::current().message(box);
}

void TfrmAddConnection::btnHelpClick() {
    // Uses help context 10014 with the topic text above, titled like the dialog.
    HelpWindow::showTopic(kHelpContext, windowTitle(), kHelpHtml, this);
}
