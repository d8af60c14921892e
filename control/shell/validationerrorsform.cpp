/*
 * Builds and shows a fixed-size modal report of settings that do not match the current database:
 * an icon and summary line, a heading, a read-only scrolling log of messages, a note, and an OK
 * button with an optional name-map button. Execute fills the parts that change per report and runs
 * the dialog through the message service; summary() and log() read back what it filled.
 * WholeLinesEdit keeps the log from showing a half line at its bottom.
 */
#include "validationerrorsform.h"

#include "platform/messageservice.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// A memo that shows whole lines at any scroll position: its text has no margin of its own, the
// viewport is as high as a whole number of lines, and the padding around the text, with what is
// left of the height below the last whole line, are margins painted in the field's colour.
class WholeLinesEdit : public QPlainTextEdit {
public:
    explicit WholeLinesEdit(QWidget *parent) : QPlainTextEdit(parent) {
        document()->setDocumentMargin(0);
        setBackgroundRole(QPalette::Base);
        setAutoFillBackground(true);
    }

protected:
    // Fits a whole number of lines, at least one, into the height left after the padding, and adds
    // the leftover to the bottom margin. Example: contents 200 high with padding 4 give room 192;
    // with a line spacing of 15, 12 lines fit, taking ceil(180) = 180, so rest is 12 and the
    // bottom margin is 16. When room is less than one line, lines stays 1 and rest is clamped to
    // 0.
    void resizeEvent(QResizeEvent *event) override {
        const qreal line = QFontMetricsF(font()).lineSpacing();
        const int room = contentsRect().height() - 2 * kPadding;
        const int lines = std::max(1, int(room / line));
        const int rest = std::max(0, room - int(std::ceil(lines * line)));
        setViewportMargins(kPadding, kPadding, kPadding, kPadding + rest);
        QPlainTextEdit::resizeEvent(event);
    }

private:
    static constexpr int kPadding = 4;
};

}  // namespace

// CustomizeWindowHint with only the title hint leaves the title bar without close or other
// buttons, so the dialog ends through its own buttons or Escape; it also stays above other
// windows.
TValidationErrorsForm::TValidationErrorsForm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("ValidationErrorsForm"));
    setWindowTitle(QStringLiteral("Проверка настроек ОРВАНТ-Технолог"));
    setFixedSize(632, 352);  // the client area; long texts wrap within it
    auto *layout = new QVBoxLayout(this);

    auto *head = new QHBoxLayout;
    ErrLogo = new QLabel(this);
    ErrLogo->setObjectName(QStringLiteral("ErrLogo"));
    ErrLogo->setFixedSize(41, 41);
    head->addWidget(ErrLogo);
    ErrMsg = new QLabel(this);
    ErrMsg->setObjectName(QStringLiteral("ErrMsg"));
    head->addWidget(ErrMsg, 1);
    layout->addLayout(head);

    auto *heading = new QLabel(QStringLiteral("Были найдены следующие несоответствия настроек "
                                              "ОРВАНТ-Технолог и текущей базы данных ОРВАНТ:"),
                               this);
    heading->setObjectName(QStringLiteral("Heading"));
    heading->setWordWrap(true);
    layout->addWidget(heading);
    ErrLog = new WholeLinesEdit(this);
    ErrLog->setObjectName(QStringLiteral("ErrLog"));
    ErrLog->setReadOnly(true);
    ErrLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ErrLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ErrLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(ErrLog, 1);

    auto *note = new QLabel(
        QStringLiteral(
            "   Недоступные типы объектов и связи будут исключены из отображаемых элементов в "
            "модуле. Структура настроек в базе GELVORSERVER пока не изменена, но при сохранении "
            "настроек недостающие элементы будут утеряны.\r\n   Вы можете добавить недостающие "
            "типы/связи в конфигурацию базы ОРВАНТ (с помощью ОРВАНТ-Конфигуратор) и перечитать "
            "заново данные из базы."),
        this);
    note->setObjectName(QStringLiteral("Note"));
    note->setWordWrap(true);
    note->setFont(QFont(QStringLiteral("Tahoma"), font().pointSize()));
    note->setStyleSheet(QStringLiteral("color: maroon"));
    layout->addWidget(note);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    NameMapButton = new QPushButton(QStringLiteral("Сопоставить имена…"), this);
    NameMapButton->setObjectName(QStringLiteral("NameMapButton"));
    NameMapButton->setToolTip(QStringLiteral(
        "Указать, какими именами базы данных заменить недостающие типы и связи"));
    // Hidden until Execute is asked to offer the name map.
    NameMapButton->hide();
    // Ends the dialog with kNameMapAsked, a code distinct from QDialog's Accepted (1) and Rejected
    // (0), so Execute can tell this button from OK and Escape.
    connect(NameMapButton, &QPushButton::clicked, this, [this] { done(kNameMapAsked); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(NameMapButton);
    buttons->addStretch();
    layout->addLayout(buttons);
}

bool TValidationErrorsForm::Execute(const QString &currentDB, const QStringList &messages,
                                    bool offerNameMap) {
    NameMapButton->setVisible(offerNameMap);
    ErrLogo->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    // The summary quotes the database name and puts the message count on a second line, each
    // tab-separated from its label; summary() returns this text as it stands.
    ErrMsg->setText(QStringLiteral("Текущая база данных ОРВАНТ: \t\"") + currentDB +
                    QStringLiteral("\"\r\nКоличество найденных ошибок: \t") +
                    QString::number(messages.size()));
    // One message per line; long lines wrap at the widget width because horizontal scrolling is
    // off.
    ErrLog->setPlainText(messages.join(u'\n'));
    // Centred on the primary screen's available area each time it is shown; with no screen the
    // position is left as it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    // True only for the name-map button; OK, Escape or any other result gives false.
    return MessageService::current().execDialog(*this) == kNameMapAsked;
}

QString TValidationErrorsForm::summary() const {
    return ErrMsg->text();
}

QString TValidationErrorsForm::log() const {
    return ErrLog->toPlainText();
}
