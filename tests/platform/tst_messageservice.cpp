/*
 * Checks the message-box service through which code asks the user questions: a scripted service
 * that hands back queued answers and records each request, the scope object that installs a
 * service and puts back the one before it, the fallback that stands in after installing null, and
 * the console service. The rules for a box's Enter, Escape and unattended answers are tabled once
 * in enterAndEscape_data and checked against the free helper functions and against both services
 * that run without a user. Queued keys and answers are taken in the order queued, and a call with
 * nothing scripted falls back to the box's default and is counted.
 */
#include "platform/messageservice.h"

#include <QTest>

class TestMessageService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scriptedAnswersAndRecords();
    void unscriptedGetsDefaultAndIsCounted();
    void scopeRestoresThePreviousService();
    void silentServiceNeverBlocks();
    void enterAndEscape_data();
    void enterAndEscape();
    void scriptedKeys();
    void captionDefaultsToTheApplicationTitle();
};

// Registered so that QTest columns and QFETCH can carry these types.
Q_DECLARE_METATYPE(MessageButtons)
Q_DECLARE_METATYPE(std::optional<MessageButton>)

void TestMessageService::scriptedAnswersAndRecords() {
    ScriptedMessageService script;
    // From here MessageService::current() is script, so the calls below reach it; the scope must
    // outlive them.
    MessageServiceScope scope(script);
    script.answer(MessageButton::Retry);
    script.answerInput(QStringLiteral("Новый фильтр"));
    // Filled in member order: icon, caption and text, then the buttons, no named default, and a
    // null last member.
    const MessageRequest box{MessageIcon::Question,
                             QStringLiteral("ОРВАНТ-Технолог"),
                             QStringLiteral("Ошибка соединения"),
                             MessageButton::Retry | MessageButton::Cancel,
                             MessageButton::NoButton,
                             nullptr};
    QCOMPARE(MessageService::current().message(box), MessageButton::Retry);
    // The input text has its own queue, apart from the button answers; each call takes one entry
    // from its own queue.
    QCOMPARE(MessageService::current().inputText(
                 {QStringLiteral("c"), QStringLiteral("p"), {}, nullptr}),
             std::optional<QString>(QStringLiteral("Новый фильтр")));
    // Only the message() call is recorded, not the inputText() call, so one entry holds the icon
    // and caption given above.
    QCOMPARE(script.messages().size(), 1);
    QCOMPARE(script.messages().first().icon, MessageIcon::Question);
    QCOMPARE(script.messages().first().caption, QStringLiteral("ОРВАНТ-Технолог"));
    // Both queued entries were taken by the matching calls, so nothing fell back to a default and
    // nothing is left over.
    QCOMPARE(script.unscriptedCount(), 0);
    QCOMPARE(script.pendingAnswers(), 0);
}

void TestMessageService::unscriptedGetsDefaultAndIsCounted() {
    ScriptedMessageService script;
    MessageRequest question;
    question.buttons = MessageButton::Yes | MessageButton::No;
    // With nothing queued, the box's own default is returned; none is named, so Yes|No gives Yes,
    // as in the yes_no row below.
    QCOMPARE(script.message(question), MessageButton::Yes);
    question.defaultButton = MessageButton::No;
    // A named default wins over the one chosen from the buttons.
    QCOMPARE(script.message(question), MessageButton::No);
    // Unscripted input gives no text and is counted as well, which makes three.
    QCOMPARE(script.inputText({}), std::nullopt);
    QCOMPARE(script.unscriptedCount(), 3);
}

void TestMessageService::scopeRestoresThePreviousService() {
    ScriptedMessageService outer;
    ScriptedMessageService inner;
    MessageServiceScope outerScope(outer);
    {
        // Scopes nest: the inner one's destructor puts back outer, not whatever was installed
        // before outer.
        MessageServiceScope innerScope(inner);
        QCOMPARE(&MessageService::current(), &inner);
    }
    QCOMPARE(&MessageService::current(), &outer);
}

void TestMessageService::silentServiceNeverBlocks() {
    // After installing null, current() still returns a service, which answers at once without
    // asking anyone.
    MessageService::install(nullptr);
    MessageRequest box;
    box.buttons = MessageButton::Retry | MessageButton::Cancel;
    box.defaultButton = MessageButton::Cancel;
    // Cancel is both the named default here and the unattended answer of the retry_cancel row.
    QCOMPARE(MessageService::current().message(box), MessageButton::Cancel);
    QCOMPARE(MessageService::current().inputText({}), std::nullopt);
}

// The rows show that the unattended answer is the Escape button when the box has one (ok_cancel
// gives Cancel although Enter is Ok) and the Enter button otherwise. A box with no buttons behaves
// as a lone Ok.
void TestMessageService::enterAndEscape_data() {
    QTest::addColumn<MessageButtons>("buttons");
    QTest::addColumn<MessageButton>("named");  // the default the caller names, or none
    QTest::addColumn<MessageButton>("enter");
    QTest::addColumn<std::optional<MessageButton>>("escape");
    QTest::addColumn<MessageButton>("unattended");
    using B = MessageButton;
    // An empty optional marks a box that Escape cannot close.
    const std::optional<MessageButton> none;
    QTest::newRow("ok") << MessageButtons(B::Ok) << B::NoButton << B::Ok
                        << std::optional(B::Ok) << B::Ok;
    QTest::newRow("ok_cancel") << (B::Ok | B::Cancel) << B::NoButton << B::Ok
                               << std::optional(B::Cancel) << B::Cancel;
    QTest::newRow("yes_no") << (B::Yes | B::No) << B::NoButton << B::Yes << none << B::Yes;
    QTest::newRow("yes_no_named_no") << (B::Yes | B::No) << B::No << B::No << none << B::No;
    QTest::newRow("yes_no_cancel") << (B::Yes | B::No | B::Cancel) << B::NoButton << B::Yes
                                   << std::optional(B::Cancel) << B::Cancel;
    QTest::newRow("retry_cancel") << (B::Retry | B::Cancel) << B::NoButton << B::Retry
                                  << std::optional(B::Cancel) << B::Cancel;
    QTest::newRow("abort_retry_ignore") << (B::Abort | B::Retry | B::Ignore) << B::NoButton
                                        << B::Abort << none << B::Abort;
    QTest::newRow("no_buttons") << MessageButtons() << B::NoButton << B::Ok
                                << std::optional(B::Ok) << B::Ok;
}

void TestMessageService::enterAndEscape() {
    QFETCH(MessageButtons, buttons);
    QFETCH(MessageButton, named);
    QFETCH(MessageButton, enter);
    QFETCH(std::optional<MessageButton>, escape);
    QFETCH(MessageButton, unattended);
    MessageRequest box;
    box.buttons = buttons;
    box.defaultButton = named;
    QCOMPARE(defaultButtonOf(box), enter);
    QCOMPARE(escapeButtonOf(box), escape);
    QCOMPARE(unattendedAnswerOf(box), unattended);
    // Those who answer without a user never ask again for ever.
    ConsoleMessageService console;
    // Both services that run without a user must give the same unattended answer for every row.
    QCOMPARE(console.message(box), unattended);
    MessageService::install(nullptr);
    QCOMPARE(MessageService::current().message(box), unattended);
}

void TestMessageService::scriptedKeys() {
    ScriptedMessageService script;
    MessageRequest retry;
    retry.buttons = MessageButton::Retry | MessageButton::Cancel;
    MessageRequest question;
    question.buttons = MessageButton::Yes | MessageButton::No;
    // Enter and the first Escape settle the two retry boxes, Retry being Enter and Cancel being
    // Escape.
    script.pressEnter();
    script.pressEscape();
    script.pressEscape();  // nothing happens on a Yes/No question...
    script.answer(MessageButton::No);  // ...which waits for its answer
    QCOMPARE(script.message(retry), MessageButton::Retry);
    QCOMPARE(script.message(retry), MessageButton::Cancel);
    QCOMPARE(script.message(question), MessageButton::No);
    // The third record, the question, notes the one Escape it passed over before taking No.
    QCOMPARE(script.records().at(2).ignoredEscapes, 1);
    QCOMPARE(script.unscriptedCount(), 0);
    script.pressEscape();  // and with nothing after it, the question went unanswered
    // The Escape is passed over again, Yes comes back as the default, and the box counts as
    // unscripted.
    QCOMPARE(script.message(question), MessageButton::Yes);
    QCOMPARE(script.unscriptedCount(), 1);
    QCOMPARE(script.pendingAnswers(), 0);
}

void TestMessageService::captionDefaultsToTheApplicationTitle() {
    QCOMPARE(applicationTitle(), QCoreApplication::applicationName());
    // An empty title given afterwards restores the fallback to the application name.
    setApplicationTitle(QStringLiteral("ГЕЛЬВОР"));
    QCOMPARE(applicationTitle(), QStringLiteral("ГЕЛЬВОР"));
    setApplicationTitle({});
    QCOMPARE(applicationTitle(), QCoreApplication::applicationName());
}

QTEST_GUILESS_MAIN(TestMessageService)
#include "tst_messageservice.moc"
