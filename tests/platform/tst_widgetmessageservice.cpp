#include "platform/messageservice.h"
#include "platform/widgets/helpwindow.h"
#include "platform/widgets/widgetmessageservice.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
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

QTEST_MAIN(TestWidgetMessageService)
#include "tst_widgetmessageservice.moc"
