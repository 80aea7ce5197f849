// The console over a large SQLite result (1,000,000 rows of 10 columns by
// default): time from the run to the first screen of rows painted, and to
// the whole result fetched by scrolling the grid to its end, beside the
// sqlite3 shell printing the same query to /dev/null in the same run.

#include "BenchSupport.h"
#include "DGlobal.h"
#include "FMain.h"
#include "TDBGrid.h"
#include "TDataSource.h"
#include "TMemo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using bench::PeakMegabytes;
using bench::Seconds;

// Both the sqlite3 shell and the console run this same text, so the two times measure one query.
const QString kQuery = "select * from big";

// The recursive select yields 1, then i + 1 while i < %1, so kod runs from 1 to rows. The %07d of
// printf survives because arg() replaces just the lowest-numbered marker, here %1; a second arg()
// would take %07 for its own.
QString GenerationScript(int rows) {
    return QString("pragma journal_mode = off; pragma synchronous = off;"
                   "create table big (kod integer primary key, name varchar(40), city varchar(30), phone varchar(20),"
                   " price decimal(10,2), amount integer, created datetime, note text, done boolean, weight double);"
                   "insert into big with recursive n(i) as (select 1 union all select i + 1 from n where i < %1)"
                   " select i, 'Клиент ' || i, 'Город ' || (i % 97), '+7 900 ' || printf('%07d', i),"
                   " round((i % 10000) / 7.0, 2), i % 1000, datetime(1700000000 + i * 60, 'unixepoch'),"
                   " 'Заметка к заказу ' || i, i % 2, (i % 1000) * 0.25 from n;")
        .arg(rows);
}

// Bytes of the values themselves: 8 for a number, the UTF-8 length of a text.
const QString kRawSizeQuery =
    "select sum(40 + length(cast(name as blob)) + length(cast(city as blob)) + length(cast(phone as blob))"
    " + length(cast(created as blob)) + length(cast(note as blob))) from big";

// Runs the sqlite3 shell on `file`; its output goes to /dev/null unless captured.
QByteArray Shell(const QString& file, const QString& sql, bool capture) {
    QProcess shell;
    // Without capture the child writes straight to the null device, so no pipe into this process
    // slows the timed run, and the returned array is empty.
    if (!capture) shell.setStandardOutputFile(QProcess::nullDevice());
    shell.start("sqlite3", {file, sql});
    // With -1 the wait has no time limit; it also returns false when sqlite3 could not be started.
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", shell.readAllStandardError().constData());
        std::exit(1);
    }
    return shell.readAllStandardOutput();
}

}  // namespace

int main(int argc, char** argv) {
    // The platform plugin is chosen when QApplication is constructed, so the variable has to be
    // set before it; a value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;

    QTemporaryDir dir;
    const QString file = dir.filePath("bench_console.db");
    Shell(file, GenerationScript(rows), false);
    // The 40 in the query is five numeric columns (kod, price, amount, done, weight) at 8 bytes
    // each.
    const double rawMb = Shell(file, kRawSizeQuery, true).trimmed().toDouble() / (1024.0 * 1024.0);

    QElapsedTimer timer;
    timer.start();
    Shell(file, kQuery, false);
    const double reference = Seconds(timer);

    DataGlobal = new TDataGlobal();
    DataGlobal->ADOConnection1.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";");
    DataGlobal->ADOConnection1.Open();
    auto* window = new TfrmMain();
    window->show();
    QCoreApplication::processEvents();
    // A high-water mark that never falls: taken here, it covers the start-up and the shown window,
    // and the later peakMb still contains it.
    const double baseMb = PeakMegabytes();
    window->Memo1->setPlainText(kQuery);
    TDataSource* source = window->DataSource1;
    TDBGrid* grid = window->DBGrid1;

    // This one start serves both figures, so the full fetch time includes the first screen.
    timer.restart();
    window->cmdSQLClick();
    QCoreApplication::processEvents();
    // repaint() paints at once, where update() would only queue the painting and leave it out of
    // the time.
    grid->viewport()->repaint();
    const double firstScreen = Seconds(timer);
    // Rows that fit the viewport: 600 pixels at 30 a row give 20. The check takes the smaller of
    // this and rows, so a table of 5 rows needs only 5.
    const int screenRows = grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize();
    if (source->rowCount() < std::min(screenRows, rows)) {
        std::fprintf(stderr, "first screen not filled: %d rows of %d\n", source->rowCount(), screenRows);
        return 1;
    }
    int steps = 0;
    // Qt's item views ask the model for more when scrolled to the end, so each pass scrolls to the
    // current last row and lets the events run until the source has nothing left.
    while (source->canFetchMore({})) {
        grid->scrollToBottom();
        QCoreApplication::processEvents();
        ++steps;
    }
    const double ours = Seconds(timer);
    if (source->rowCount() != rows) {
        std::fprintf(stderr, "fetched %d rows of %d\n", source->rowCount(), rows);
        return 1;
    }
    const double peakMb = PeakMegabytes();

    // Closing gets a time of its own, outside the ratio; deleting the window is not timed.
    timer.restart();
    window->close();
    const double closing = Seconds(timer);
    delete window;

    std::printf("rows=%d columns=10 raw_mb=%.1f base_mb=%.1f fetch_steps=%d close=%.3f\n", rows, rawMb, baseMb, steps,
                closing);
    std::printf("peak/raw=%.2f (peak_mb includes the program's own %.1f MB before the run)\n", peakMb / rawMb, baseMb);
    std::printf("ratio=%.2f first_screen=%.4f ours=%.3f reference=%.3f peak_mb=%.1f\n", ours / reference, firstScreen,
                ours, reference, peakMb);
    return 0;
}
