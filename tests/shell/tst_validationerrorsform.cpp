#include "control/shell/validationerrorsform.h"
#include "tests/support/scriptedscope.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

// The report's memo as the user reads it: whichever way it is scrolled, the line at its bottom
// edge is shown whole, and scrolled to the end it shows the last line.
class TestValidationErrorsForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void memoShowsWholeLines_data();
    void memoShowsWholeLines();
};

namespace {

enum class Scroll { Top, OneLine, End };

}  // namespace

Q_DECLARE_METATYPE(Scroll)

void TestValidationErrorsForm::memoShowsWholeLines_data() {
    QTest::addColumn<int>("count");  // of report lines, each wrapped to two
    QTest::addColumn<Scroll>("scroll");
    QTest::newRow("few") << 2 << Scroll::Top;
    QTest::newRow("many_top") << 40 << Scroll::Top;
    QTest::newRow("many_one_line_down") << 40 << Scroll::OneLine;
    QTest::newRow("many_end") << 40 << Scroll::End;
}

void TestValidationErrorsForm::memoShowsWholeLines() {
    QFETCH(int, count);
    QFETCH(Scroll, scroll);
    QStringList lines;
    for (int i = 1; i <= count; ++i) {
        lines.append(QStringLiteral("Настройка интеграции (Техпроцессы):  Тип \"Сборочная единица "
                                    "изделия верхнего уровня № %1\" не найден в базе данных "
                                    "\"ТЕХНОЛОГИЯ\"")
                         .arg(i));
    }
    ScriptedScope script;
    int viewportHeight = 0;
    QRect bottomLine;  // the line under the viewport's bottom row of pixels
    QRect lastLine;    // the report's last line
    int wrappedRows = 0;
    script.service.answerDialog([&](QDialog &dialog) {
        dialog.show();
        QCoreApplication::processEvents();
        auto *log = dialog.findChild<QPlainTextEdit *>(QStringLiteral("ErrLog"));
        QScrollBar *bar = log->verticalScrollBar();
        bar->setValue(scroll == Scroll::Top ? 0 : scroll == Scroll::OneLine ? 1 : bar->maximum());
        QCoreApplication::processEvents();
        viewportHeight = log->viewport()->height();
        bottomLine = log->cursorRect(log->cursorForPosition(QPoint(1, viewportHeight - 1)));
        QTextCursor end(log->document());
        end.movePosition(QTextCursor::End);
        lastLine = log->cursorRect(end);
        wrappedRows = log->document()->lastBlock().layout()->lineCount();
        return int(QDialog::Accepted);
    });
    TValidationErrorsForm report;
    report.Execute(QStringLiteral("ТЕХНОЛОГИЯ"), lines);
    QVERIFY(wrappedRows >= 2);
    // cursorRect() takes the scroll offset cut to whole pixels and may report a line a pixel
    // below where it is drawn: that pixel is allowed at the bottom.
    QVERIFY2(bottomLine.top() >= 0 && bottomLine.bottom() <= viewportHeight,
             qPrintable(QStringLiteral("line %1..%2 in %3 pixels")
                            .arg(bottomLine.top())
                            .arg(bottomLine.bottom())
                            .arg(viewportHeight)));
    if (scroll == Scroll::End || count < 3) {
        QVERIFY(lastLine.top() >= 0 && lastLine.bottom() <= viewportHeight);
    }
}

QTEST_MAIN(TestValidationErrorsForm)
#include "tst_validationerrorsform.moc"
