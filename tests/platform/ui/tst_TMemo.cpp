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

// What the memo has on screen, read without asking it to show what it holds.
QStringList OnScreen(const TMemo* memo) {
    const QString text = memo->document()->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
}

}  // namespace

class tst_TMemo : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void appendingKeepsStartOfLinesAndFollowsEnd();
    void appendingLeavesAReaderWhoScrolledUp();
    void appendingKeepsWhereTheReaderScrolledAcross();
    void linesAddedBehindAnotherPageShowFromTheirStart();
    void addedLinesReachTheScreenOnTheirOwn();
    void readingShowsEveryLineAtOnce_data();
    void readingShowsEveryLineAtOnce();
    void replacingForgetsLinesNotYetShown_data();
    void replacingForgetsLinesNotYetShown();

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

// Adds lines as a run does, events processed after each, then waits until
// the last of them is on screen.
void tst_TMemo::AddLines(int from, int count) {
    for (int n = from; n < from + count; ++n) {
        memo_->Add(LongLine(n));
        QCoreApplication::processEvents();
    }
    if (memo_->isVisible()) QTRY_COMPARE(OnScreen(memo_).value(from + count - 1), LongLine(from + count - 1));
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

// Lines added in a burst, faster than anyone reads, go on screen together,
// in their order, without anything reading the memo.
void tst_TMemo::addedLinesReachTheScreenOnTheirOwn() {
    QStringList lines;
    for (int n = 0; n < 500; ++n) {
        lines << LongLine(n);
        memo_->Add(lines.last());
    }
    QTRY_COMPARE(OnScreen(memo_), lines);
    QScrollBar* down = memo_->verticalScrollBar();
    QVERIFY(down->maximum() > 0);
    QCOMPARE(down->value(), down->maximum());
    QCOMPARE(memo_->horizontalScrollBar()->value(), 0);
}

void tst_TMemo::readingShowsEveryLineAtOnce_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("one line") << QStringList{"Ошибка: одна"};
    QTest::newRow("several") << QStringList{"первая", "вторая", "третья"};
    QTest::newRow("an empty line between") << QStringList{"первая", "", "третья"};
    QTest::newRow("an empty first line") << QStringList{"", "вторая", "третья"};
    QTest::newRow("a line ending in a carriage return") << QStringList{"первая\r", "вторая"};
    QTest::newRow("a line of two lines") << QStringList{"первая\nвторая", "третья"};
}

// Read right after it is written, with no event processed in between, the
// memo holds what adding the lines one by one to the text box gives.
void tst_TMemo::readingShowsEveryLineAtOnce() {
    QFETCH(QStringList, lines);
    QPlainTextEdit reference;
    for (const QString& line : lines) {
        reference.appendPlainText(line);
        memo_->Add(line);
    }
    const QStringList expected = reference.toPlainText().split('\n');
    QCOMPARE(memo_->Lines(), expected);
    QCOMPARE(memo_->Text(), reference.toPlainText());
    QCOMPARE(OnScreen(memo_), expected);
}

void tst_TMemo::replacingForgetsLinesNotYetShown_data() {
    QTest::addColumn<bool>("setText");
    QTest::newRow("Clear") << false;
    QTest::newRow("SetText") << true;
}

// Lines added before the memo is emptied or given a new text never come
// back, however long the events run afterwards.
void tst_TMemo::replacingForgetsLinesNotYetShown() {
    QFETCH(bool, setText);
    AddLines(0, 3);
    memo_->Add(LongLine(3));
    if (setText) {
        memo_->SetText("новый текст");
    } else {
        memo_->Clear();
    }
    memo_->Add("после");
    const QStringList expected = setText ? QStringList{"новый текст", "после"} : QStringList{"после"};
    QTRY_COMPARE(OnScreen(memo_), expected);
    QCOMPARE(memo_->Lines(), expected);
}

QTEST_MAIN(tst_TMemo)
#include "tst_TMemo.moc"
