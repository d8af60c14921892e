/*
 * Builds the Add-attribute dialog in code, with hand-placed widgets at fixed positions.
 * ExecuteDialog refills both editable boxes and the prompt, centres the dialog and runs it through
 * the message service. The OK handler accepts only when both boxes hold a name that isBlankName
 * does not reject. Otherwise it shows a box and keeps the dialog open. The caller then reads
 * attribute() and gelvorAttribute().
 */
#include "addattribform.h"

#include "control/frame/captions.h"
#include "platform/messageservice.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

QComboBox *editableBox(QWidget *parent, const char *name, int x, int y) {
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(true);
    // With NoInsert, typing never adds an item, so the list stays what fill put there while the
    // typed text is read through currentText.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->lineEdit()->setMaxLength(50);
    box->setGeometry(x, y, 401, 22);
    return box;
}

// items is taken by value so it can be sorted without changing the caller's list. An empty list
// selects nothing and clears the typed text explicitly, so no text from the previous run remains.
void fill(QComboBox *box, QStringList items) {
    sortCaptions(items);
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(items.isEmpty() ? -1 : 0);
    if (items.isEmpty()) {
        box->setEditText(QString());
    }
}

}  // namespace

TAddAttribForm::TAddAttribForm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("AddAttribForm"));
    setWindowTitle(QStringLiteral("Добавление атрибута ОРВАНТ"));
    // The size is fixed and the geometry is absolute inside 415 by 136, so resizing means moving
    // every widget's coordinates too.
    setFixedSize(415, 136);
    CaptionLabel = new QLabel(QStringLiteral("Новый атрибут объекта ОРВАНТ:"), this);
    CaptionLabel->setObjectName(QStringLiteral("CaptionLabel"));
    CaptionLabel->setGeometry(8, 14, 401, 16);
    AttribsComboBox = editableBox(this, "AttribsComboBox", 8, 32);
    auto *label = new QLabel(QStringLiteral("Соответствующий атрибут класса ГЕЛЬВОР:"), this);
    label->setGeometry(8, 54, 401, 16);
    GelvorComboBox = editableBox(this, "GelvorComboBox", 8, 72);
    auto *ok = new QPushButton(QStringLiteral("Добавить"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setGeometry(208, 104, 97, 25);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setGeometry(312, 104, 97, 25);
    // OK goes through the validation in OKButtonClick, while Cancel rejects directly.
    connect(ok, &QPushButton::clicked, this, &TAddAttribForm::OKButtonClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TAddAttribForm::ExecuteDialog(const QString &prompt, const QStringList &attributes,
                                  const QStringList &gelvorAttributes) {
    fill(AttribsComboBox, attributes);
    fill(GelvorComboBox, gelvorAttributes);
    CaptionLabel->setText(prompt);
    // Centred on the primary screen's available area. With no primary screen, the dialog stays
    // where it was.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    // Reset so that a run ending without accept reports Rejected, not a result left from the last
    // run.
    setResult(QDialog::Rejected);
    return MessageService::current().execDialog(*this);
}

QString TAddAttribForm::attribute() const {
    return AttribsComboBox->currentText();
}

QString TAddAttribForm::gelvorAttribute() const {
    return GelvorComboBox->currentText();
}

void TAddAttribForm::OKButtonClick() {
    const auto refuse = [this](const QString &text) {
        MessageService::current().message({.icon = MessageIcon::Information,
                                           .caption = QStringLiteral("Проверка значений"),
                                           .text = text,
                                           .buttons = MessageButton::Ok,
                                           .owner = this});
    };
    // The checks run in order, so only the first blank field is named. After a refusal the dialog
    // stays open for correction.
    if (isBlankName(attribute())) {
        refuse(QStringLiteral("Не указан атрибут объекта ОРВАНТ."));
    } else if (isBlankName(gelvorAttribute())) {
        refuse(QStringLiteral("Не указан атрибут класса ГЕЛЬВОР."));
    } else {
        accept();
    }
}
