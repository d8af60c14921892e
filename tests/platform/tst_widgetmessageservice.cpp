#include "platform/messageservice.h"
#include "platform/widgets/helpwindow.h"
#include "platform/widgets/widgetmessageservice.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>

// Real message boxes of the widget service: what Enter, Escape and the title bar's close button
// answer, and the language and caption the user sees.
class TestWidgetMessageService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void keys_data();
    void keys();
    void buttonsSpeakRussian();
    void helpWindowSpeaksRussian();
    void tabRunsBecomeColumns();
    void longNamesStayOnScreen_data();
    void longNamesStayOnScreen();
};

Q_DECLARE_METATYPE(MessageButtons)

namespace {

struct Shown {
    QString caption;
    QStringList buttons;  // in layout order
    QString defaultButton;
    bool stayedAfterFirstKey = false;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QString details;
    QRect frame;            // the box with its title bar, as laid out on the screen
    QRect available;        // the screen's room for windows
    bool textFits = false;  // the label shows its text without cutting it
};

// Shows `request` through the widget service and, once the box is up, sends the keys (or a
// close through the title bar for the "close" key). Between the keys it notes whether the box
// is still there.
MessageButton showAndPress(const MessageRequest &request, const QStringList &keys, Shown &shown) {
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            qWarning("no box is shown");
            return;
        }
        shown.caption = box->windowTitle();
        shown.text = box->text();
        shown.format = box->textFormat();
        shown.details = box->detailedText();
        shown.frame = box->frameGeometry();
        shown.available = box->screen()->availableGeometry();
        if (const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            shown.textFits = label->width() >= label->minimumSizeHint().width() &&
                             label->height() >= label->heightForWidth(label->width());
        }
        for (QAbstractButton *button : box->buttons()) {
            shown.buttons.append(button->text());
        }
        if (box->defaultButton()) {
            shown.defaultButton = box->defaultButton()->text();
        }
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (keys[i] == u"close") {
                box->close();
            } else {
                QTest::keyClick(box, keys[i] == u"enter" ? Qt::Key_Return : Qt::Key_Escape);
            }
            QCoreApplication::processEvents();
            if (i == 0) {
                shown.stayedAfterFirstKey = box->isVisible();
            }
        }
    });
    WidgetMessageService service;
    return service.message(request);
}

}  // namespace

void TestWidgetMessageService::initTestCase() {
    QVERIFY2(installQtTranslations(), "Qt's Russian translations are not installed");
}

void TestWidgetMessageService::keys_data() {
    QTest::addColumn<MessageButtons>("buttons");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("stays");  // after the first key
    QTest::addColumn<MessageButton>("answer");
    using B = MessageButton;
    QTest::newRow("retry_enter") << (B::Retry | B::Cancel) << QStringList{"enter"} << false
                                 << B::Retry;
    QTest::newRow("retry_escape") << (B::Retry | B::Cancel) << QStringList{"escape"} << false
                                  << B::Cancel;
    QTest::newRow("retry_close") << (B::Retry | B::Cancel) << QStringList{"close"} << false
                                 << B::Cancel;
    QTest::newRow("save_list_enter") << (B::Yes | B::No | B::Cancel) << QStringList{"enter"}
                                     << false << B::Yes;
    QTest::newRow("save_list_escape") << (B::Yes | B::No | B::Cancel) << QStringList{"escape"}
                                      << false << B::Cancel;
    QTest::newRow("question_enter") << (B::Yes | B::No) << QStringList{"enter"} << false
                                    << B::Yes;
    QTest::newRow("question_escape_then_enter")
        << (B::Yes | B::No) << QStringList{"escape", "enter"} << true << B::Yes;
    QTest::newRow("question_close_then_enter")
        << (B::Yes | B::No) << QStringList{"close", "enter"} << true << B::Yes;
    QTest::newRow("error_escape") << MessageButtons(B::Ok) << QStringList{"escape"} << false
                                  << B::Ok;
}

void TestWidgetMessageService::keys() {
    QFETCH(MessageButtons, buttons);
    QFETCH(QStringList, keys);
    QFETCH(bool, stays);
    QFETCH(MessageButton, answer);
    MessageRequest request;
    request.icon = MessageIcon::Question;
    request.caption = QStringLiteral("ОРВАНТ-Технолог");
    request.text = QStringLiteral("Текст");
    request.buttons = buttons;
    Shown shown;
    QCOMPARE(showAndPress(request, keys, shown), answer);
    QCOMPARE(shown.stayedAfterFirstKey, stays);
    QCOMPARE(shown.caption, QStringLiteral("ОРВАНТ-Технолог"));
}

void TestWidgetMessageService::buttonsSpeakRussian() {
    using B = MessageButton;
    struct Case {
        MessageButtons buttons;
        QStringList texts;
        QString defaultText;
    };
    const Case cases[] = {
        {B::Yes | B::No | B::Cancel, {"&Да", "&Нет", "Отмена"}, "&Да"},
        {B::Retry | B::Cancel, {"Повторить", "Отмена"}, "Повторить"},
        {B::Abort | B::Retry | B::Ignore, {"Прервать", "Повторить", "Пропустить"}, "Прервать"},
    };
    for (const Case &c : cases) {
        MessageRequest request;
        request.buttons = c.buttons;  // and no caption of its own
        Shown shown;
        showAndPress(request, {"enter"}, shown);
        QStringList texts = shown.buttons;
        QStringList expected = c.texts;
        texts.sort();
        expected.sort();
        QCOMPARE(texts, expected);
        QCOMPARE(shown.defaultButton, c.defaultText);
        QCOMPARE(shown.caption, applicationTitle());
    }
}

void TestWidgetMessageService::helpWindowSpeaksRussian() {
    HelpWindow window(10013, QStringLiteral("Тема"), QStringLiteral("<p>Текст</p>"), nullptr);
    const auto *box = window.findChild<QDialogButtonBox *>();
    QVERIFY(box);
    QCOMPARE(box->button(QDialogButtonBox::Close)->text(), QStringLiteral("Закрыть"));
}

// A text laid out with tab runs (written for fixed tab stops) is shown as a table of its
// columns, every character kept; a text without tabs is shown as given, never as markup.
void TestWidgetMessageService::tabRunsBecomeColumns() {
    MessageRequest request;
    request.text = QStringLiteral("Имена:\r\n\n%A%\t\t- первое\r\n%UNIT%<имя> & Ко\t- второе");
    Shown shown;
    showAndPress(request, {"enter"}, shown);
    QCOMPARE(shown.format, Qt::RichText);
    QTextDocument document;
    document.setHtml(shown.text);
    QTextTable *table = nullptr;
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        table = table ? table : qobject_cast<QTextTable *>(frame);
    }
    QVERIFY(table);
    QCOMPARE(table->rows(), 2);
    QCOMPARE(table->columns(), 2);
    const auto cell = [&](int row, int column) {
        const QTextTableCell found = table->cellAt(row, column);
        QTextCursor cursor = found.firstCursorPosition();
        cursor.setPosition(found.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return cursor.selectedText();
    };
    QCOMPARE(cell(0, 0), QStringLiteral("%A%"));
    QCOMPARE(cell(0, 1), QStringLiteral("- первое"));
    QCOMPARE(cell(1, 0), QStringLiteral("%UNIT%<имя> & Ко"));
    QCOMPARE(cell(1, 1), QStringLiteral("- второе"));
    QVERIFY(document.toPlainText().startsWith(QStringLiteral("Имена:")));

    request.text = QStringLiteral("Без табуляции <b>");
    Shown plain;
    showAndPress(request, {"enter"}, plain);
    QCOMPARE(plain.text, request.text);
    QCOMPARE(plain.format, Qt::PlainText);
}

// A name of thousands of characters keeps the box within the screen and its text readable: a run
// without spaces is shown elided in its middle, the whole text behind the details button; names
// with spaces wrap as they are.
void TestWidgetMessageService::longNamesStayOnScreen_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("details");  // the request's own
    QTest::addColumn<bool>("elided");
    const QString unbroken = QString(1000, u'Ж') + QString(1000, u'z');
    QStringList words;
    for (int i = 0; i < 200; ++i) {
        words.append(QStringLiteral("Слово%1").arg(i));
    }
    QTest::newRow("unbroken") << unbroken << QString() << true;
    QTest::newRow("unbroken_with_details") << unbroken << QStringLiteral("Подробности") << true;
    QTest::newRow("words") << words.join(u' ') << QString() << false;
}

void TestWidgetMessageService::longNamesStayOnScreen() {
    QFETCH(QString, name);
    QFETCH(QString, details);
    QFETCH(bool, elided);
    MessageRequest request;
    request.icon = MessageIcon::Question;
    request.text = QStringLiteral("Вы действительно хотите удалить \"") + name +
                   QStringLiteral("\"?\r\nВосстановить его будет нельзя.");
    request.buttons = MessageButton::Yes | MessageButton::No;
    request.details = details;
    Shown shown;
    QCOMPARE(showAndPress(request, {"enter"}, shown), MessageButton::Yes);
    QVERIFY2(shown.frame.width() <= shown.available.width(),
             qPrintable(
                 QStringLiteral("%1 > %2").arg(shown.frame.width()).arg(shown.available.width())));
    QVERIFY(shown.textFits);
    QCOMPARE(shown.format, Qt::PlainText);
    QVERIFY(shown.text.startsWith(request.text.left(40)));
    QVERIFY(shown.text.endsWith(QStringLiteral("\"?\r\nВосстановить его будет нельзя.")));
    if (!elided) {
        QCOMPARE(shown.text, request.text);
        QCOMPARE(shown.details, details);
        return;
    }
    // Both ends of the name are shown, the middle is left out for the ellipsis.
    QVERIFY(shown.text.contains(QStringLiteral("zz\"?")));
    QVERIFY(shown.text.size() < request.text.size() / 2);
    QString whole = QString(request.text).remove(u'\r');
    if (!details.isEmpty()) {
        whole += QStringLiteral("\n\n") + details;
    }
    QCOMPARE(shown.details, whole);
}

QTEST_MAIN(TestWidgetMessageService)
#include "tst_widgetmessageservice.moc"
