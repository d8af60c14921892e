#include "platform/messageservice.h"

#include <QTest>

class TestMessageService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scriptedAnswersAndRecords();
    void unscriptedGetsDefaultAndIsCounted();
    void scopeRestoresThePreviousService();
    void silentServiceNeverBlocks();
};

void TestMessageService::scriptedAnswersAndRecords() {
    ScriptedMessageService script;
    MessageServiceScope scope(script);
    script.answer(MessageButton::Retry);
    script.answerInput(QStringLiteral("Новый фильтр"));
    const MessageRequest box{MessageIcon::Question,
                             QStringLiteral("ОРВАНТ-Технолог"),
                             QStringLiteral("Ошибка соединения"),
                             MessageButton::Retry | MessageButton::Cancel,
                             MessageButton::NoButton,
                             nullptr};
    QCOMPARE(MessageService::current().message(box), MessageButton::Retry);
    QCOMPARE(MessageService::current().inputText(
                 {QStringLiteral("c"), QStringLiteral("p"), {}, nullptr}),
             std::optional<QString>(QStringLiteral("Новый фильтр")));
    QCOMPARE(script.messages().size(), 1);
    QCOMPARE(script.messages().first().icon, MessageIcon::Question);
    QCOMPARE(script.messages().first().caption, QStringLiteral("ОРВАНТ-Технолог"));
    QCOMPARE(script.unscriptedCount(), 0);
    QCOMPARE(script.pendingAnswers(), 0);
}

void TestMessageService::unscriptedGetsDefaultAndIsCounted() {
    ScriptedMessageService script;
    MessageRequest question;
    question.buttons = MessageButton::Yes | MessageButton::No;
    QCOMPARE(script.message(question), MessageButton::Yes);
    question.defaultButton = MessageButton::No;
    QCOMPARE(script.message(question), MessageButton::No);
    QCOMPARE(script.inputText({}), std::nullopt);
    QCOMPARE(script.unscriptedCount(), 3);
}

void TestMessageService::scopeRestoresThePreviousService() {
    ScriptedMessageService outer;
    ScriptedMessageService inner;
    MessageServiceScope outerScope(outer);
    {
        MessageServiceScope innerScope(inner);
        QCOMPARE(&MessageService::current(), &inner);
    }
    QCOMPARE(&MessageService::current(), &outer);
}

void TestMessageService::silentServiceNeverBlocks() {
    MessageService::install(nullptr);
    MessageRequest box;
    box.buttons = MessageButton::Retry | MessageButton::Cancel;
    box.defaultButton = MessageButton::Cancel;
    QCOMPARE(MessageService::current().message(box), MessageButton::Cancel);
    QCOMPARE(MessageService::current().inputText({}), std::nullopt);
}

QTEST_GUILESS_MAIN(TestMessageService)
#include "tst_messageservice.moc"
