// SQL colouring, read back from the formats the highlighter leaves on each
// block's layout.

#include "TSqlHighlighter.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

namespace {

// One letter per character: K keyword, S string, N number, C comment, . plain;
// blocks joined by "\n".
QString Mask(const QTextDocument& document) {
    // Pairs each letter with the format the highlighter itself returns, so the masks stay valid
    // when a colour changes, provided the four formats remain different from one another.
    const QList<QPair<char, QTextCharFormat>> kinds = {{'K', TSqlHighlighter::KeywordFormat()},
                                                       {'S', TSqlHighlighter::StringFormat()},
                                                       {'N', TSqlHighlighter::NumberFormat()},
                                                       {'C', TSqlHighlighter::CommentFormat()}};
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // block.length() counts the block separator too, hence the minus one. An empty line gives
        // an empty string and still takes its place in the joined mask.
        QString line(block.length() - 1, '.');
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            // Stays in the mask for a format that is none of the four, so an unexpected format
            // shows up as a difference.
            char letter = '?';
            for (const auto& kind : kinds) {
                if (range.format == kind.second) letter = kind.first;
            }
            for (int i = range.start; i < range.start + range.length; ++i) {
                // Each character may be covered by one range at most. The message returned instead
                // of a mask cannot equal an expected one, and QCOMPARE prints it.
                if (line[i] != '.') return QString("overlapping formats at %1").arg(i);
                line[i] = QChar(letter);
            }
        }
        lines << line;
    }
    return lines.join('\n');
}

}  // namespace

// Each test attaches a highlighter to a bare QTextDocument, changes the text or the dialect, and
// compares Mask() with a string as long as the text. The highlighter works block by block and
// passes an unfinished string or comment on to the next block, so the masks of several lines test
// that hand-over too.
class tst_TSqlHighlighter : public QObject {
    Q_OBJECT

private slots:
    void coloursEachKind_data();
    void coloursEachKind();
    void editingALineRecoloursTheNext();
    void dialectChangeRecolours();
    void formatsAreDistinct();
};

void tst_TSqlHighlighter::coloursEachKind_data() {
    QTest::addColumn<bool>("mariaDb");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mask");
    QTest::newRow("keywords in any case, names plain") << false << "SELECT kod FrOm t"
                                                       << "KKKKKK.....KKKK..";
    // An underscore or a digit belongs to the word, so _from and from2 are names and not the
    // keyword with something beside it.
    QTest::newRow("whole words only") << false << "SeLeCt selection _from from2"
                                      << "KKKKKK......................";
    // Letters outside ASCII count as word characters as well; otherwise the 1 would stand alone
    // and be coloured as a number.
    QTest::newRow("Cyrillic name with a digit") << false << "select имя1 from t"
                                                << "KKKKKK......KKKK..";
    // The doubled quote does not end the string, so all 13 characters from the first quote to the
    // last are S and the -- among them starts no comment.
    QTest::newRow("doubled quote and -- inside a string") << false << "where name = 'it''s -- no'"
                                                          << "KKKKK........SSSSSSSSSSSSS";
    QTest::newRow("double quotes") << false << "\"from\" x"
                                   << "SSSSSS..";
    QTest::newRow("backticks name, no keyword") << false << "`select` from"
                                                << ".........KKKK";
    // The sign inside the exponent belongs to 12.5e-3, giving 7 characters, and .5 counts as a
    // number without a digit before the point. The 1 in x1 is part of a name.
    QTest::newRow("numbers") << false << "x1 = 12.5e-3 + 0x1F + .5"
                             << ".....NNNNNNN...NNNN...NN";
    QTest::newRow("line comment") << false << "-- select\nselect -- x"
                                  << "CCCCCCCCC\nKKKKKK.CCCC";
    QTest::newRow("comment within a line") << false << "select /* x */ 1"
                                           << "KKKKKK.CCCCCCC.N";
    QTest::newRow("comment over lines") << false << "/* a\nb\nstill */ select 1"
                                        << "CCCC\nC\nCCCCCCCC.KKKKKK.N";
    QTest::newRow("string over lines") << false << "'a\nb' from"
                                       << "SS\nSS.KKKK";
    // The string ends at the quote after the backslash, which makes 4 characters. b is then plain,
    // and the next quote opens a second string that runs to the end, # included.
    QTest::newRow("SQLite: backslash is a plain character") << false << "'a\\'b' # c"
                                                            << "SSSS.SSSSS";
    // The same text as in the row above: here the escaped quote stays inside, so the string has 6
    // characters and # starts a comment.
    QTest::newRow("MariaDB: backslash escapes, # comments") << true << "'a\\'b' # c"
                                                            << "SSSSSS.CCC";
    QTest::newRow("SQLite: -- starts a comment anywhere") << false << "select 1--1"
                                                          << "KKKKKK.NCCC";
    // In 1--1 the dashes are two minus signs and the second 1 is a number. The next -- is followed
    // by a tab, so the last 7 characters are one comment.
    QTest::newRow("MariaDB: -- needs a blank after it") << true << "select 1--1 --\t-- x"
                                                        << "KKKKKK.N..N.CCCCCCC";
    QTest::newRow("MariaDB: keywords of its own") << true << "show tables; truncate t"
                                                  << "KKKK.KKKKKK..KKKKKKKK..";
    QTest::newRow("SQLite: keywords of its own") << false << "pragma vacuum; glob"
                                                 << "KKKKKK.KKKKKK..KKKK";
}

void tst_TSqlHighlighter::coloursEachKind() {
    QFETCH(bool, mariaDb);
    QFETCH(QString, text);
    QFETCH(QString, mask);
    QTextDocument document;
    document.documentLayout();  // as a view would: without a layout a document reports no changes
    TSqlHighlighter highlighter(&document);
    // Set before the text, so the document is coloured in the row's dialect from the start; the
    // change of dialect afterwards has a test of its own.
    highlighter.SetMariaDb(mariaDb);
    document.setPlainText(text);
    QCOMPARE(Mask(document), mask);
    QCOMPARE(document.toPlainText(), text);
}

// Only the first line is edited. Its end state goes from open string to plain to open comment, and
// each change must make the highlighter go on to the second line, which turns from S to K and then
// to C.
void tst_TSqlHighlighter::editingALineRecoloursTheNext() {
    QTextDocument document;
    document.documentLayout();  // as a view would: without a layout a document reports no changes
    TSqlHighlighter highlighter(&document);
    document.setPlainText("select 'a\nfrom t");
    QCOMPARE(Mask(document), QString("KKKKKK.SS\nSSSSSS"));
    QTextCursor cursor(document.begin());
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText("'");
    QCOMPARE(Mask(document), QString("KKKKKK.SSS\nKKKK.."));
    cursor.insertText("/*");
    QCOMPARE(Mask(document), QString("KKKKKK.SSSCC\nCCCCCC"));
}

void tst_TSqlHighlighter::dialectChangeRecolours() {
    QTextDocument document;
    document.documentLayout();  // as a view would: without a layout a document reports no changes
    TSqlHighlighter highlighter(&document);
    document.setPlainText("select 1 # x");
    QCOMPARE(Mask(document), QString("KKKKKK.N...."));
    // The text does not change here, so the setter itself has to start the recolouring. The first
    // mask also shows that a new highlighter begins with # as a plain character.
    highlighter.SetMariaDb(true);
    QCOMPARE(Mask(document), QString("KKKKKK.N.CCC"));
}

void tst_TSqlHighlighter::formatsAreDistinct() {
    const QList<QTextCharFormat> formats = {TSqlHighlighter::KeywordFormat(), TSqlHighlighter::StringFormat(),
                                            TSqlHighlighter::NumberFormat(), TSqlHighlighter::CommentFormat()};
    for (int i = 0; i < formats.size(); ++i) {
        // A format without a colour of its own reports black too, so this also catches one that
        // was never given a colour.
        QVERIFY(formats[i].foreground().color() != QColor(Qt::black));
        for (int j = i + 1; j < formats.size(); ++j) QVERIFY(formats[i].foreground() != formats[j].foreground());
    }
}

QTEST_MAIN(tst_TSqlHighlighter)
#include "tst_TSqlHighlighter.moc"
