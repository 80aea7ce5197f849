// What the console's aids add to a run and to typing:
// 1. TSqlHistory::Add on a full history (500 statements of ~300 bytes, then
//    the 4 MB worst case), beside a one-row SQLite insert in auto-commit,
//    which also reaches the disk, on the same folder.
// 2. Colouring a 1 MB statement, beside laying it out uncoloured.

#include "BenchSupport.h"
#include "TADOConnection.h"
#include "TSqlHighlighter.h"
#include "TSqlHistory.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>

namespace {

using bench::Seconds;

QString Statement(int i, int size) {
    QString text = QString("select kod, name from zakaz where kod = %1 and note like '").arg(i);
    while (text.size() < size - 2) text += QChar('a' + i % 26);
    return text + "'";
}

// Seconds per Add once the history holds MaxEntries statements of `size`.
double AddSeconds(const QString& folder, int size, int adds) {
    TSqlHistory history(folder, "jet:/bench/" + QString::number(size));
    for (int i = 0; i < TSqlHistory::MaxEntries; ++i) history.Add(Statement(i, size));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < adds; ++i) {
        if (!history.Add(Statement(i, size))) bench::Fail(history.Error());
    }
    if (history.Entries().size() != TSqlHistory::MaxEntries) bench::Fail("the history is not full");
    return Seconds(timer) / adds;
}

double InsertSeconds(const QString& file, int inserts) {
    QFile empty(file);
    if (!empty.open(QIODevice::WriteOnly)) bench::Fail("cannot make " + file);
    empty.close();
    db::TADOConnection connection;
    bench::Connect(connection, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";");
    connection.Execute("create table t (kod integer primary key autoincrement, note varchar(300))");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < inserts; ++i) connection.Execute(QString("insert into t (note) values ('%1')").arg(i));
    return Seconds(timer) / inserts;
}

// Seconds to put `text` into a laid-out document, coloured or not.
double LayoutSeconds(const QString& text, bool coloured) {
    QTextDocument document;
    document.documentLayout();
    TSqlHighlighter* highlighter = coloured ? new TSqlHighlighter(&document) : nullptr;
    QElapsedTimer timer;
    timer.start();
    document.setPlainText(text);
    document.documentLayout()->documentSize();
    const double seconds = Seconds(timer);
    delete highlighter;
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int adds = argc > 1 ? std::atoi(argv[1]) : 100;
    try {
        QTemporaryDir dir;
        const double reference = InsertSeconds(dir.filePath("reference.db"), adds);
        const double typical = AddSeconds(dir.filePath("history"), 300, adds);
        const int worstSize = int(TSqlHistory::MaxFileBytes / TSqlHistory::MaxEntries) - 16;
        const double worst = AddSeconds(dir.filePath("history"), worstSize, std::max(1, adds / 10));
        std::printf("history add: typical_ms=%.3f (500 x 300 B) worst_ms=%.3f (500 x %d B) reference_ms=%.3f"
                    " (SQLite auto-commit insert) ratio=%.2f\n",
                    typical * 1e3, worst * 1e3, worstSize, reference * 1e3, typical / reference);

        QString text;
        for (int i = 0; text.size() < 1024 * 1024; ++i)
            text += Statement(i, 120) + " -- note " + QString::number(i) + "\n";
        const double plain = LayoutSeconds(text, false);
        const double coloured = LayoutSeconds(text, true);
        std::printf("colouring 1 MB: coloured_s=%.3f reference_s=%.3f (uncoloured) ratio=%.2f\n", coloured, plain,
                    coloured / plain);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
