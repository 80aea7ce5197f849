// Lines appended to a memo, as the transfer fills its error list: a real
// window shown offscreen, read through its scroll bars.

#include "TMemo.h"
#include "TestDatabases.h"

#include <QScrollBar>
#include <QTabWidget>
#include <QtTest>

namespace {

// The 300 trailing characters make a line far wider than the 400-pixel window, so the horizontal
// bar has a range to scroll. The number near the start keeps lines distinct, so LongLine(59) can
// be recognised as the last one.
QString LongLine(int n) { return QString("Ошибка: строка %1 таблицы basa: ").arg(n) + QString(300, QChar('x')); }

}  // namespace

// Qt Test runs init before and cleanup after each test slot, so no test sees text or scroll
// positions left by another.
class tst_TMemo : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void appendingKeepsStartOfLinesAndFollowsEnd();
    void appendingLeavesAReaderWhoScrolledUp();
    void appendingKeepsWhereTheReaderScrolledAcross();
    void linesAddedBehindAnotherPageShowFromTheirStart();

private:
    void AddLines(int from, int count);

    // Owns the memo as well: addTab makes it a descendant of this widget, and memo_ is only a
    // shortcut to it.
    QTabWidget* pages_ = nullptr;
    TMemo* memo_ = nullptr;
};

void tst_TMemo::init() {
    // Set up as the transfer window sets up its memos: a page of a tab.
    pages_ = new QTabWidget;
    memo_ = new TMemo;
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pages_->addTab(memo_, "Ошибки экспорта");
    pages_->addTab(new QWidget, "Лог работы");
    pages_->resize(400, 200);
    pages_->show();
    // Scroll ranges depend on the real viewport size, so the tests wait until the window is laid
    // out and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(pages_));
}

void tst_TMemo::cleanup() {
    // Deleting the tabs deletes the memo too; deleting memo_ as well would free it twice.
    delete pages_;
    pages_ = nullptr;
    memo_ = nullptr;
}

// Appends the lines numbered from up to from + count - 1, so AddLines(60, 20) adds 60 to 79.
// Events run after each line, so the bars settle in between as they would in a live window.
void tst_TMemo::AddLines(int from, int count) {
    for (int n = from; n < from + count; ++n) {
        memo_->Add(LongLine(n));
        QCoreApplication::processEvents();
    }
}

void tst_TMemo::appendingKeepsStartOfLinesAndFollowsEnd() {
    AddLines(0, 60);
    QScrollBar* across = memo_->horizontalScrollBar();
    QScrollBar* down = memo_->verticalScrollBar();
    // With a maximum of 0 the value could be nothing but 0, and the comparisons below would pass
    // without proving a thing.
    QVERIFY2(across->maximum() > 0, "the lines are not wider than the memo");
    QVERIFY2(down->maximum() > 0, "the lines do not fill the memo");
    QCOMPARE(across->value(), 0);
    QCOMPARE(down->value(), down->maximum());
    QCOMPARE(memo_->Lines().size(), 60);
    QCOMPARE(memo_->Lines().last(), LongLine(59));
    QVERIFY(pages_->grab().save(testdb::ScreenshotPath("TMemo")));
}

void tst_TMemo::appendingLeavesAReaderWhoScrolledUp() {
    AddLines(0, 60);
    QScrollBar* down = memo_->verticalScrollBar();
    // Well above the end of 60 lines, so the memo has to tell this reader from one who stands at
    // the bottom.
    down->setValue(5);
    AddLines(60, 20);
    QCOMPARE(down->value(), 5);
    QCOMPARE(memo_->horizontalScrollBar()->value(), 0);
    // Back at the end, the memo follows new lines again.
    down->setValue(down->maximum());
    AddLines(80, 5);
    QCOMPARE(down->value(), down->maximum());
    QCOMPARE(memo_->Lines().size(), 85);
}

void tst_TMemo::appendingKeepsWhereTheReaderScrolledAcross() {
    AddLines(0, 10);
    QScrollBar* across = memo_->horizontalScrollBar();
    across->setValue(40);
    AddLines(10, 10);
    QCOMPARE(across->value(), 40);
}

void tst_TMemo::linesAddedBehindAnotherPageShowFromTheirStart() {
    // The memo's page is hidden while the lines arrive, so its position can be checked only after
    // the page is brought back.
    pages_->setCurrentIndex(1);
    QCoreApplication::processEvents();
    AddLines(0, 60);
    pages_->setCurrentIndex(0);
    QCoreApplication::processEvents();
    QCOMPARE(memo_->horizontalScrollBar()->value(), 0);
    QScrollBar* down = memo_->verticalScrollBar();
    QVERIFY(down->maximum() > 0);
    QCOMPARE(down->value(), down->maximum());
    QVERIFY(pages_->grab().save(testdb::ScreenshotPath("TMemo-page")));
}

QTEST_MAIN(tst_TMemo)
#include "tst_TMemo.moc"
