#pragma once

#include "control/servers/connectionstring.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedLayout;

// The connection editor: one connection to an application server (DCOM computer, socket
// address and port, or web URL with user, password and proxy) as the fields of a modal
// dialog. The caller loads a string with SetConnectionString, runs the dialog and, after OK,
// reads FstConnectionString and the alias.
class TfrmAddConnection : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 10014;

    explicit TfrmAddConnection(QWidget *owner = nullptr);

    // Loads a connection string into the fields; the alias follows from the fields.
    void SetConnectionString(const QString &connectionString);
    // The connection string of the fields, password scrambled.
    QString FstConnectionString() const;
    // The display name of the connection, as the disabled alias field shows it.
    QString alias() const;

    // Selects type 0 (DCOM), 1 (socket) or 2 (web): the radio button, the one visible group of
    // parameters, and the alias of that type.
    void SetConnectionType(int index);
    int connectionType() const;
    // Trims every field in place and answers whether the selected type's fields are usable.
    bool IsValidConnData();

    // The fields as a value, and back.
    ConnectionParams params() const;
    void setParams(const ConnectionParams &params);

    // Fills the computer drop-down once, from the computers this system knows.
    void fillComputerList();

private:
    void createControls();
    void updateAlias();
    void btnOkClick();
    void btnTestConnectionClick();
    void btnHelpClick();

    QLineEdit *edServerAlias = nullptr;
    QButtonGroup *rgConnectionType = nullptr;
    QStackedLayout *m_parameterPages = nullptr;
    QGroupBox *gbDcom = nullptr;
    QGroupBox *gbSocket = nullptr;
    QGroupBox *gbWeb = nullptr;
    QComboBox *cbComp = nullptr;
    QLineEdit *edAddress = nullptr;
    QSpinBox *sePort = nullptr;
    QLineEdit *edURL = nullptr;
    QLineEdit *edUser = nullptr;
    QLineEdit *edPassword = nullptr;
    QCheckBox *cbUseProxy = nullptr;
    QLineEdit *edProxy = nullptr;
    QPushButton *btnTestConnection = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;
    bool m_computersListed = false;
};
