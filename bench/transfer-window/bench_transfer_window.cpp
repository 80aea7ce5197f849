// The transfer window as the administrator runs it: a new window over its
// owner, the destination chosen through the real start-up library, "Выполнить
// экспорт" clicked and the confirmation answered. The same generated source
// (many bad links and zero dates, so the error list gets tens of thousands of
// lines) goes into a new destination file with the error tab in front, with
// the debug tab in front, and with the window hidden, where nothing is
// painted. Offscreen, painting still happens: into the window's back store.
//
// The time is the run's own, from the first moment the button reads
// "Прервать" to the first moment it no longer does; the check after the run
// and the closing message are left out. Every run must leave the same error
// list and the same work log (stamps aside), or no figure is printed. The
// work journal is copied too, so the run is the copy that the statement floor
// (TSqliteFloor, the plan's statements in one transaction) makes of the same
// source, the floor of window_floor_ratio; and so is the same run without a
// window (THeadlessTransfer with a status text), which tells what the window
// itself adds (window_headless_ratio).
#include "BenchSupport.h"
#include "DGlobal.h"
#include "FExportDB.h"
#include "TBaseList.h"
#include "THeadlessTransfer.h"
#include "TMemo.h"
#include "TModalDriver.h"
#include "TOnPendingEvents.h"
#include "TSqliteFloor.h"
#include "TWorkLogStamp.h"
#include "TestDatabases.h"
#include "procAdmin.h"
#include "procFolderPath.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using bench::Fail;
using bench::RunVostrelDb;
using bench::Seconds;

enum class TFront { ErrorTab, DebugTab, Hidden };

struct TRun {
    double Seconds = 0;
    QStringList Errors;
    QStringList Log;  // unstamped
};

// The folders the start-up library reads its database list from, inside `root`.
QString PrepareFolders(const QTemporaryDir& root) {
    qputenv("QUARNEL_SHARED_DIR", root.filePath("shared").toUtf8());
    qputenv("QUARNEL_APPDATA_DIR", root.filePath("appdata").toUtf8());
    qputenv("XDG_STATE_HOME", root.filePath("state").toUtf8());
    QDir().mkpath(root.filePath("appdata"));
    ExePath = QCoreApplication::applicationFilePath();
    const TFolderPath folders(qApp, ExePath);
    QDir().mkpath(folders.SharedPath);
    QFile marker(folders.SharedPath + "/win7.ini");
    if (!marker.open(QIODevice::WriteOnly)) Fail("cannot write " + marker.fileName());
    marker.close();
    return TFolderPath(qApp, ExePath).BaseListIni;
}

TRun RunWindow(const QString& baseListIni, const QString& destFile, TFront front) {
    RunVostrelDb({"create", "--kind", "sqlite", "--target", destFile, "--force"});
    TBaseEntry entry;
    entry.Name = "Приемник";
    entry.File = destFile;
    WriteBaseList(baseListIni, {entry});

    QWidget owner;
    auto* window = new TfrmExportDB(&owner);
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) Fail("the transfer window was never shown");
    TModalDriver driver;
    driver.ThenChooseBase(0);
    window->txtBasaDestButton->click();
    if (!window->ADOConnectionDest.Connected()) Fail("the destination was not connected: " + driver.Unexpected());

    window->chkTableLog->setChecked(true);
    if (front == TFront::DebugTab) window->PageControl1->setCurrentWidget(window->TabSheet3);
    if (front == TFront::Hidden) window->hide();
    driver.ThenAnswer(QMessageBox::Yes);
    // A hidden window ends without its closing message.
    if (front != TFront::Hidden) driver.ThenAnswer(QMessageBox::Ok);

    const QString cancelCaption = "&Прервать";
    QElapsedTimer timer;
    bool running = false;
    TRun run;
    const TOnPendingEvents watch([&] {
        const bool nowRunning = window->cmdExport->text() == cancelCaption;
        if (nowRunning && !running) timer.start();
        if (!nowRunning && running && run.Seconds == 0) run.Seconds = Seconds(timer);
        running = nowRunning;
    });
    window->cmdExport->click();
    if (!driver.Done()) Fail("modal windows left unanswered or unexpected: " + driver.Unexpected());
    if (run.Seconds == 0) Fail("the run was never seen to start and end");
    run.Errors = window->MemoError->Lines();
    run.Log = testdb::Unstamped(window->txtMemoLog->Lines());
    return run;
}

// The session the window runs, with the same texts but no window, into a new file.
double RunHeadless(const QString& destFile) {
    RunVostrelDb({"create", "--kind", "sqlite", "--target", destFile, "--force"});
    db::TADOConnection dest;
    bench::Connect(dest, testdb::JetConnectionString(destFile));
    THeadlessTransfer run(DataGlobal->ADOConnection1, dest);
    TStatusTextHolder status;
    run.Texts.Status = &status;
    TTransferSettings settings;
    settings.SourceVersion = VersionToNumber(ReadDatabaseVersion(&DataGlobal->ADOConnection1));
    settings.CopyWorkJournal = true;
    QElapsedTimer timer;
    timer.start();
    if (run.Session.Run(settings) != TTransferOutcome::Completed) Fail("the run without a window did not complete");
    return Seconds(timer);
}

// The floor's statements for the whole plan into a new file, from the first to the commit.
double RunFloor(const QString& src, const QString& destFile) {
    RunVostrelDb({"create", "--kind", "sqlite", "--target", destFile, "--force"});
    const std::vector<bench::TFloorStep> steps =
        bench::PlanFloorSteps(VersionToNumber(ReadDatabaseVersion(&DataGlobal->ADOConnection1)));
    bench::TSqliteFloor floor(src, destFile);
    QElapsedTimer timer;
    timer.start();
    floor.BeginTrans();
    for (const bench::TFloorStep& step : steps) floor.Run(step);
    floor.CommitTrans();
    return Seconds(timer);
}

const char* Name(TFront front) {
    switch (front) {
    case TFront::ErrorTab: return "error tab in front";
    case TFront::DebugTab: return "debug tab in front";
    case TFront::Hidden: return "window hidden";
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The users' desktops, and the locale the work log's stamps are read in.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const int rows = arguments.size() > 0 ? arguments[0].toInt() : 100000;
    const int repeats = arguments.size() > 1 ? arguments[1].toInt() : 5;
    if (rows <= 0 || repeats <= 0) {
        std::fprintf(stderr, "usage: bench_transfer_window [rows] [repeats]\n");
        return 2;
    }
    try {
        QTemporaryDir folder;
        const QString baseListIni = PrepareFolders(folder);
        DataGlobal = new TDataGlobal(&app);
        const QString src = folder.filePath("source.db");
        RunVostrelDb({"generate", "--kind", "sqlite", "--target", src, "--rows", QString::number(rows), "--seed", "3",
                      "--bad-links", "0.3", "--force"});
        SourceBasa = TBasa();
        SourceBasa.Location = src;
        bench::Connect(DataGlobal->ADOConnection1, BuildConnectionString(SourceBasa));

        const QList<TFront> fronts = {TFront::ErrorTab, TFront::DebugTab, TFront::Hidden};
        QHash<int, double> best;
        std::optional<TRun> first;
        double floor = 0;
        double headless = 0;
        // Round by round, so a change in the machine's load falls on every way alike.
        for (int i = 0; i < repeats; ++i) {
            for (TFront front : fronts) {
                const TRun run = RunWindow(baseListIni, folder.filePath("dest.db"), front);
                std::printf("%s: %.3f s, %lld error lines, %lld log lines\n", Name(front), run.Seconds,
                            qint64(run.Errors.size()), qint64(run.Log.size()));
                std::fflush(stdout);
                if (!first) {
                    first = run;
                } else if (run.Errors != first->Errors || run.Log != first->Log) {
                    Fail(QString("the %1 run left other lines than the first run").arg(Name(front)));
                }
                const int key = int(front);
                if (!best.contains(key) || run.Seconds < best[key]) best[key] = run.Seconds;
            }
            const double floorSeconds = RunFloor(src, folder.filePath("floor.db"));
            std::printf("statement floor: %.3f s\n", floorSeconds);
            if (i == 0 || floorSeconds < floor) floor = floorSeconds;
            const double headlessSeconds = RunHeadless(folder.filePath("headless.db"));
            std::printf("no window: %.3f s\n", headlessSeconds);
            if (i == 0 || headlessSeconds < headless) headless = headlessSeconds;
        }
        if (first->Errors.size() < 10000) Fail("the source gave too few error lines to weigh the error list");
        const double errorTab = best[int(TFront::ErrorTab)];
        const double debugTab = best[int(TFront::DebugTab)];
        const double hidden = best[int(TFront::Hidden)];
        std::printf("%d rows generated, %lld error lines, best of %d\n", rows, qint64(first->Errors.size()), repeats);
        std::printf("error_tab_seconds=%.3f debug_tab_seconds=%.3f hidden_seconds=%.3f no_window_seconds=%.3f "
                    "floor_seconds=%.3f error_tab_ratio=%.2f debug_tab_ratio=%.2f window_headless_ratio=%.2f "
                    "window_floor_ratio=%.2f\n",
                    errorTab, debugTab, hidden, headless, floor, errorTab / hidden, debugTab / hidden,
                    errorTab / headless, errorTab / floor);
        DataGlobal->ADOConnection1.Close();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_transfer_window: %s\n", error.what());
        return 1;
    }
    return 0;
}
