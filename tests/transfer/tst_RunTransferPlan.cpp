/*
 * Runs the transfer plan between two SQLite databases in a temporary directory and checks the
 * tables, keys, log lines and step reports it leaves behind. A test fills the source, puts
 * sentinel rows into the destination and then starts the run. The engine empties a table before
 * copying it, so a surviving sentinel means the table was left alone, while a row named r1 means
 * it was copied. New keys start at 1001, so a link that reads 1001 instead of 1 went through the
 * key map. The cancel test builds its own engine, as it needs per-row commits and a host that asks
 * to stop; the link test reads the plan alone.
 */
#include "EDatabaseError.h"
#include "RunTransferPlan.h"
#include "TStrings.h"
#include "TTableExport.h"
#include "TTransferSettings.h"
#include "TTransferTexts.h"
#include "TVostrelDatabase.h"
#include "TWorkLogStamp.h"
#include "TdxMemData.h"
#include "TransferPlan.h"

#include <QHash>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

// Every version gate passes.
constexpr qint32 Newest = 1013900;

// The plan steps a run told of, by number.
class TStepRecorder : public TTransferObserver {
public:
    void StepRuns(const TPlanStep& step) override { Ran << step.Number; }
    void StepSkipped(const TPlanStep& step) override { Skipped << step.Number; }
    QList<int> Ran;
    QList<int> Skipped;
};

// A source and a destination with every plan table, and one headless run of
// the plan between them inside one destination transaction.
class TPlanRun {
public:
    // The two sets name plan tables to leave out of the source and of the destination, so a test
    // can make a table missing on one side or on both.
    explicit TPlanRun(const QSet<QString>& notInSource = {}, const QSet<QString>& notInDest = {})
        : source(testdb::TBackendKind::Sqlite, dir.filePath("source.db"),
                 testdb::TVostrelShape::LinksOnly("1.139.0", notInSource)),
          dest(testdb::TBackendKind::Sqlite, dir.filePath("dest.db"),
               testdb::TVostrelShape::LinksOnly("1.139.0", notInDest)) {}

    // Fill the source and place the sentinels before calling this. If the plan throws, CommitTrans
    // and the assignment to aborted are not reached, and the caller has to end the destination's
    // transaction.
    void Run(qint32 version, bool onlyReferenceTables, bool copyWorkJournal) {
        TTableExport engine(&keyMap);
        engine.ClearBeforeCopy = true;
        TTransferObservers observers;
        observers.Add(texts);
        observers.Add(steps);
        engine.Observer = &observers;
        engine.SetSourceConnection(&source.Connection());
        engine.SetDestConnection(&dest.Connection());
        // Collects the messages in shown, where a test can count them and read their text.
        engine.ShowMessage = [this](const QString& text) { shown << text; };
        THeadlessPlanHost host(source.Connection(), dest.Connection());
        dest.Connection().BeginTrans();
        TTransferSettings settings;
        settings.SourceVersion = version;
        settings.OnlyReferenceTables = onlyReferenceTables;
        settings.CopyWorkJournal = copyWorkJournal;
        RunTransferPlan(engine, host, settings);
        dest.Connection().CommitTrans();
        aborted = engine.Aborted;
    }

    // Compares whole log lines, so a table whose name merely begins with the same letters does not
    // match. The name is lowered first because the engine's line carries it in lower case, while
    // the plan may spell it "SpMol".
    bool Copied(const QString& table) const {
        return log.Lines().contains("Перенос данных таблицы " + table.toLower());
    }

    // Finds the row by name because its key changes on the way: source key 1 may be 1001 or 1003
    // in the destination, while r1 stays r1.
    QVariant DestValue(const QString& table, const QString& column, const QString& name = "r1") {
        return dest.Value("select " + column + " from " + table + " where name = '" + name + "'");
    }

    // The work-log lines written by the plan itself, without their timestamps.
    QStringList PlanLines() const {
        // Keeps just the probe lines: a line with neither of the two phrases, such as a cancel
        // message, is dropped.
        QStringList lines;
        for (const QString& line : log.Lines()) {
            // Searching for the colon together with the word after it steps over the colons inside
            // the time. The colon + 2 below then cuts off the stamp and ": ", leaving for example
            // "Таблица SpMol найдена".
            const int colon =
                line.indexOf(": Таблица ") >= 0 ? line.indexOf(": Таблица ") : line.indexOf(": Проверяем ");
            if (colon < 0) continue;
            // A line with an unreadable stamp is kept under a marker instead of being dropped, so
            // the comparison in the test fails and shows the line.
            if (!testdb::SplitStamp(line).Stamp.isValid()) {
                lines << "bad timestamp: " + line;
                continue;
            }
            lines << line.mid(colon + 2);
        }
        return lines;
    }

    // Must stay ahead of source and dest: members are initialised in order of declaration, and
    // both databases take their file paths from it. Destruction goes the other way, so the
    // databases are gone before the directory is removed.
    QTemporaryDir dir;
    testdb::TVostrelDatabase source;
    testdb::TVostrelDatabase dest;
    TdxMemData keyMap;
    TStringList log;
    TStringList errors;
    // Holds pointers to log and errors, so it is declared after them and destroyed before them.
    TTransferTexts texts{&log, &errors};
    TStepRecorder steps;
    QStringList shown;
    bool aborted = false;
};

// A host that asks to stop once the engine is about to copy row `row` of
// `table`, so that row is still written; it also records the steps that ran.
class TCancellingHost : public THeadlessPlanHost, public TTransferObserver {
public:
    // Has to be passed to the plan as host and also added to the engine's observers: RowStarts
    // sets the flag and CancelRequested hands it on.
    TCancellingHost(TPlanRun& run, const QString& table, int row)
        : THeadlessPlanHost(run.source.Connection(), run.dest.Connection()), table_(table), row_(row) {}

    bool CancelRequested() override { return requested_; }
    void StepRuns(const TPlanStep& step) override { Ran << step.Number; }
    // The request latches: once the row has been met, later rows cannot clear it. The table name
    // is compared with case, so it must be given as the engine reports it, in lower case.
    void RowStarts(const QString& table, int row, int) override {
        requested_ = requested_ || (table == table_ && row == row_);
    }

    QList<int> Ran;

private:
    QString table_;
    int row_;
    bool requested_ = false;
};

// The two lines one probe writes, in order: the announcement, then the result. The table name
// keeps the plan's spelling here, unlike in the copy lines that Copied looks for.
QStringList ProbeLines(const QString& table, bool found) {
    return {"Проверяем наличие таблицы " + table, "Таблица " + table + (found ? " найдена" : " НЕ найдена")};
}

}  // namespace

// Qt Test calls the private slots as tests; a slot ending in _data fills the table of rows for the
// test of the same name, which then runs once per row.
class tst_RunTransferPlan : public QObject {
    Q_OBJECT
private slots:
    void linksReferToEarlierSteps();
    void gates_data();
    void gates();
    void onlyReferenceTables();
    void workJournal_data();
    void workJournal();
    void probe_data();
    void probe();
    void skladBasaWithoutSpMol();
    void partsNakladReadDescending();
    void missingTableWithoutProbeEndsRun();
    void cancelStopsTheWalk_data();
    void cancelStopsTheWalk();
};

// The key map holds a referred row's new key only if its table was copied
// before: every link must name an earlier step's table or its own.
void tst_RunTransferPlan::linksReferToEarlierSteps() {
    // Maps lower-case table names to the steps already walked, as the plan's spelling of a name
    // may differ between a step and a link. The pointers are followed only inside the loop.
    QHash<QString, const TPlanStep*> earlier;
    int expectedNumber = 1;
    for (const TPlanStep& step : TransferPlan()) {
        // Numbers must run 1, 2, 3 without gaps, because the other tests name steps by number.
        QCOMPARE(step.Number, expectedNumber++);
        const QString table = QString(step.Table).toLower();
        QVERIFY2(!earlier.contains(table), step.Table);
        for (const TPlanLink& link : step.Links) {
            const QString target = QString(link.Table).toLower();
            const QString where = QString("%1.%2 -> %3").arg(step.Table, link.Column, link.Table);
            QVERIFY2(target == table || earlier.contains(target), qPrintable(where));
            // A table is not yet in the map while its own links are checked, so the lookup below
            // would give a null pointer for a link to itself.
            if (target == table) continue;
            // Only reference tables copied: a reference table may not link to a full one.
            QVERIFY2(!earlier.value(target)->Full || step.Full, qPrintable(where));
        }
        // A column may be listed as a link or as a self link, but not as both.
        for (const char* selfLink : step.SelfLinks)
            QVERIFY2(std::none_of(step.Links.begin(), step.Links.end(),
                                  [&](const TPlanLink& link) {
                                      return QString(link.Column).compare(selfLink, Qt::CaseInsensitive) == 0;
                                  }),
                     selfLink);
        // Entered only after its links were checked; doing it earlier would let a link to the
        // table itself pass as a link to an earlier step.
        earlier.insert(table, &step);
    }
    QCOMPARE(earlier.size(), 52);
}

// The versions lie on the gates or just below one: from 1012999 to 1013000 step 10 joins and
// basa.kodpoint starts being rewritten. At 1013600 only links are added, the skipped steps stay 28
// and 38. Skipped steps are listed in plan order, and links in lower case, because both are
// compared literally.
void tst_RunTransferPlan::gates_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<QList<int>>("skippedSteps");
    QTest::addColumn<QStringList>("registeredGatedLinks");

    QTest::newRow("1012999") << 1012999 << QList<int>{2, 10, 12, 28, 38} << QStringList{};
    QTest::newRow("1013000") << 1013000 << QList<int>{2, 12, 28, 38} << QStringList{"basa.kodpoint"};
    QTest::newRow("1013500") << 1013500 << QList<int>{28, 38}
                             << QStringList{"basa.kodpoint", "client.kodclientcategory"};
    QTest::newRow("1013600") << 1013600 << QList<int>{28, 38}
                             << QStringList{"basa.kodpoint", "client.kodclientcategory", "partsnaklad.kodvaluta",
                                            "kassa.kodpoint"};
    QTest::newRow("1013900") << 1013900 << QList<int>{}
                             << QStringList{"basa.kodpoint", "client.kodclientcategory", "partsnaklad.kodvaluta",
                                            "kassa.kodpoint", "kassa.kodpayform"};
}

// Which steps take part and which gated links are rewritten. Every referred
// table has one row, source key 1, which becomes 1001 in the destination: a
// registered link reads 1001, an unregistered one keeps the source's 1.
void tst_RunTransferPlan::gates() {
    QFETCH(int, version);
    QFETCH(QList<int>, skippedSteps);
    QFETCH(QStringList, registeredGatedLinks);

    TPlanRun run;
    run.source.FillEveryTable(1, 1);
    run.dest.PutSentinels();
    run.Run(version, false, true);
    QVERIFY(!run.aborted);

    // Three signs must agree for a step: the log line, the sentinel and the row r1. A table that
    // was emptied but not filled would fail on the last two.
    for (const TPlanStep& step : TransferPlan()) {
        const bool expected = !skippedSteps.contains(step.Number);
        QCOMPARE(run.Copied(step.Table), expected);
        QCOMPARE(run.dest.HasSentinel(step.Table), !expected);
        QCOMPARE(run.dest.Count(step.Table, "name = 'r1'"), expected ? 1 : 0);
    }

    const QStringList gatedLinks = {"client.kodclientcategory", "partsnaklad.kodvaluta", "basa.kodpoint",
                                    "kassa.kodpoint", "kassa.kodpayform"};
    for (const QString& link : gatedLinks) {
        const QStringList parts = link.split('.');
        // An unregistered link is copied as it stands, so its value 1 is expected to survive even
        // though the referred row may now have key 1001.
        const int expected = registeredGatedLinks.contains(link) ? 1001 : 1;
        QCOMPARE(run.DestValue(parts[0], parts[1]).toInt(), expected);
    }
    // An ungated link is rewritten at every version.
    QCOMPARE(run.DestValue("client", "KodGrup").toInt(), 1001);
    QCOMPARE(run.DestValue("clientgrup", "root").toInt(), 1001);

    // Every step is told of once, as run or skipped, in plan order.
    QCOMPARE(run.steps.Skipped, skippedSteps);
    // Sorting the joined lists lets four checks prove completeness: 52 numbers, from 1 to 52, with
    // no equal neighbours, can only be each step once. Sorting loses the order, so Ran is checked
    // for that separately; Skipped was already compared in order above.
    QList<int> told = run.steps.Ran + run.steps.Skipped;
    std::sort(told.begin(), told.end());
    QCOMPARE(told.size(), 52);
    QCOMPARE(told.front(), 1);
    QCOMPARE(told.back(), 52);
    QVERIFY(std::is_sorted(run.steps.Ran.begin(), run.steps.Ran.end()));
    QCOMPARE(std::adjacent_find(told.begin(), told.end()), told.end());
}

// Steps 1 to 28 are the reference tables. The journal is asked for as well, yet no step above 28
// may touch its table or write a probe line. Newest is needed, since step 28 is skipped at lower
// versions.
void tst_RunTransferPlan::onlyReferenceTables() {
    TPlanRun run;
    run.source.FillEveryTable(1, 1);
    run.dest.PutSentinels();
    run.Run(Newest, true, true);

    for (const TPlanStep& step : TransferPlan()) {
        const bool expected = step.Number <= 28;
        QCOMPARE(run.Copied(step.Table), expected);
        QCOMPARE(run.dest.HasSentinel(step.Table), !expected);
        // Holds for both outcomes: a copied table has just r1, an untouched one just its sentinel.
        // Copying without emptying would give 2, emptying without copying 0.
        QCOMPARE(run.dest.Count(step.Table), 1);
    }
    QVERIFY(run.PlanLines().isEmpty());
}

// Covers both settings with and without an abort. An abort prevents the copying of the journal,
// but not the emptying that replaces it when copying is switched off.
void tst_RunTransferPlan::workJournal_data() {
    QTest::addColumn<bool>("copyWorkJournal");
    QTest::addColumn<bool>("abort");

    QTest::newRow("copied") << true << false;
    QTest::newRow("only emptied") << false << false;
    QTest::newRow("copied, after an abort") << true << true;
    QTest::newRow("only emptied, after an abort") << false << true;
}

// The abort comes from step 36, SpValueDop, whose destination refuses rows.
void tst_RunTransferPlan::workJournal() {
    QFETCH(bool, copyWorkJournal);
    QFETCH(bool, abort);

    TPlanRun run;
    run.source.FillEveryTable(1, 1);
    run.source.AddRow("tablelog", 2, "r2", {{"KodBasa", 1}});
    run.dest.PutSentinels();
    if (abort) {
        // Comes after PutSentinels, whose own insert the trigger would refuse. In SQLite
        // raise(abort) undoes only the failing statement and leaves the transaction open, so rows
        // copied earlier stay. Deletes are not affected, and the table can still be emptied.
        run.dest.Exec("create trigger refuse before insert on spvaluedop "
                      "begin select raise(abort, 'refused by the test'); end");
    }
    run.Run(Newest, false, copyWorkJournal);

    QCOMPARE(run.aborted, abort);
    const int copiedRows = copyWorkJournal && !abort ? 2 : 0;
    QCOMPARE(run.dest.Count("tablelog", "name like 'r%'"), copiedRows);
    // The sentinel survives in one case of four: copying was wanted but the abort came first.
    // Without copying the table ends up empty, abort or not.
    QCOMPARE(run.dest.HasSentinel("tablelog"), copyWorkJournal && abort);
    if (copiedRows) QCOMPARE(run.DestValue("tablelog", "KodBasa", "r2").toInt(), 1001);

    if (abort) {
        // One message for the whole run, not one for each table that follows the failure.
        QCOMPARE(run.shown.size(), 1);
        QVERIFY2(run.shown[0].contains("refused by the test"), qPrintable(run.shown[0]));
        // Before the failing table everything is in; after it nothing is, but
        // the probes still run.
        QCOMPARE(run.dest.Count("basa", "name = 'r1'"), 1);
        // The table was emptied before its first insert was refused, so neither the sentinel nor
        // r1 is left.
        QCOMPARE(run.dest.Count("spvaluedop"), 0);
        QVERIFY(run.dest.HasSentinel("kassa"));
        QVERIFY(!run.Copied("kassa"));
        QVERIFY(run.dest.HasSentinel("spmol"));
        QCOMPARE(run.PlanLines().mid(0, 2), ProbeLines("SpMol", true));
        // Five probed tables with two lines each.
        QCOMPARE(run.PlanLines().size(), 10);
    }
}

// SpMol counts as found only if both sides have it and the destination's table has a kod column;
// the last row leaves the table out so that the test can create it without one.
void tst_RunTransferPlan::probe_data() {
    QTest::addColumn<QSet<QString>>("notInSource");
    QTest::addColumn<QSet<QString>>("notInDest");
    QTest::addColumn<bool>("destWithoutKod");
    QTest::addColumn<bool>("found");

    QTest::newRow("on both sides") << QSet<QString>{} << QSet<QString>{} << false << true;
    QTest::newRow("only in the destination") << QSet<QString>{"SpMol"} << QSet<QString>{} << false << false;
    QTest::newRow("only in the source") << QSet<QString>{} << QSet<QString>{"SpMol"} << false << false;
    QTest::newRow("destination without kod") << QSet<QString>{} << QSet<QString>{"SpMol"} << true << false;
}

void tst_RunTransferPlan::probe() {
    QFETCH(QSet<QString>, notInSource);
    QFETCH(QSet<QString>, notInDest);
    QFETCH(bool, destWithoutKod);
    QFETCH(bool, found);

    TPlanRun run(notInSource, notInDest);
    run.source.FillEveryTable(1, 1);
    run.dest.PutSentinels();
    if (destWithoutKod) run.dest.Exec("create table spmol (id integer primary key, name varchar(50))");
    run.Run(Newest, false, true);

    QVERIFY(!run.aborted);
    const QStringList lines = run.PlanLines();
    QCOMPARE(lines.mid(0, 2), ProbeLines("SpMol", found));
    // The other four probes must succeed whatever happened to SpMol, which shows that a failed
    // probe skips one step and not the rest of the plan.
    QCOMPARE(lines.mid(2), ProbeLines("SkladBasa", true) + ProbeLines("SkladBasaHistory", true) +
                               ProbeLines("SkladBasaHistoryEquip", true) + ProbeLines("SkladClientSync", true));
    QCOMPARE(run.Copied("spmol"), found);
    // Step 48 is SpMol.
    QCOMPARE(run.steps.Skipped, found ? QList<int>{} : QList<int>{48});
    // When the destination lacks the table there is no sentinel to look for, so neither branch
    // applies.
    if (notInSource.isEmpty() && notInDest.isEmpty()) {
        QCOMPARE(run.dest.HasSentinel("spmol"), !found);
    } else if (notInDest.isEmpty()) {
        QVERIFY(run.dest.HasSentinel("spmol"));  // a skipped step does not empty the table
    }
    // The probe writes nothing into the error list; only references to the
    // skipped table are reported.
    for (const QString& line : run.errors.Lines()) {
        if (line.contains("spmol", Qt::CaseInsensitive)) {
            QVERIFY2(!found && line.startsWith("Ошибка: Не найдено значение поля kodmol равное 1"), qPrintable(line));
        }
    }
}

void tst_RunTransferPlan::skladBasaWithoutSpMol() {
    TPlanRun run({"SpMol"}, {"SpMol"});
    run.source.FillEveryTable(1, 1);
    // r2 has a client but no KodMol, which separates an empty link from one that cannot be
    // resolved.
    run.source.AddRow("skladbasa", 2, "r2", {{"KodClient", 1}});
    run.dest.PutSentinels();
    run.Run(Newest, false, true);

    QCOMPARE(run.PlanLines().mid(0, 4), ProbeLines("SpMol", false) + ProbeLines("SkladBasa", true));
    QVERIFY(run.Copied("skladbasa"));
    QVERIFY(!run.dest.HasSentinel("skladbasa"));
    QVERIFY(run.DestValue("skladbasa", "KodMol").isNull());
    QCOMPARE(run.DestValue("skladbasa", "KodClient").toInt(), 1001);
    QVERIFY(run.DestValue("skladbasa", "KodMol", "r2").isNull());
    // Exactly one report: r1 refers to key 1 of a table that was not copied, so its link becomes
    // null and is reported; r2's empty link is not an error.
    QCOMPARE(run.errors.Lines().count(
                 "Ошибка: Не найдено значение поля kodmol равное 1 для таблицы spmol в базе приемника "
                 "(таблица skladbasa)"),
             1);
}

// Read by descending key, source rows 3, 2, 1 become 1001, 1002, 1003.
void tst_RunTransferPlan::partsNakladReadDescending() {
    // Row 3 is written first and points at itself through kodnak1; its new key is not in the map
    // yet, so the link becomes null. Row 2 follows: kodnak1 = 3 gives 1001, while kodnak2 = 1
    // names a row still to come and becomes null. Row 1 comes last and gets 1003, the value
    // partsnakladcon must then carry.
    TPlanRun run;
    run.source.FillEveryTable(1, 1);
    run.source.AddRow("partsnaklad", 2, "r2", {{"kodnak1", 3}, {"kodnak2", 1}});
    run.source.AddRow("partsnaklad", 3, "r3", {{"kodnak1", 3}});
    run.dest.PutSentinels();
    run.Run(Newest, false, true);

    QCOMPARE(run.DestValue("partsnaklad", "kod", "r3").toInt(), 1001);
    QCOMPARE(run.DestValue("partsnaklad", "kod", "r1").toInt(), 1003);
    QCOMPARE(run.DestValue("partsnaklad", "kodnak1", "r2").toInt(), 1001);
    QVERIFY(run.DestValue("partsnaklad", "kodnak2", "r2").isNull());
    QVERIFY(run.DestValue("partsnaklad", "kodnak1", "r3").isNull());
    const QStringList errors = run.errors.Lines();
    const QString missing = "Ошибка: Не найдено значение поля %1 равное %2 для таблицы partsnaklad в базе "
                            "приемника (таблица partsnaklad)";
    QVERIFY(errors.contains(missing.arg("kodnak2").arg(1)));
    QVERIFY(errors.contains(missing.arg("kodnak1").arg(3)));
    QCOMPARE(run.DestValue("partsnakladcon", "KodNakl").toInt(), 1003);
}

// Options has no probe, so its absence ends the run with an exception instead of a skipped step.
void tst_RunTransferPlan::missingTableWithoutProbeEndsRun() {
    TPlanRun run({}, {"Options"});
    run.source.FillEveryTable(1, 1);
    run.dest.PutSentinels();
    QVERIFY_THROWS_EXCEPTION(db::EDatabaseError, run.Run(Newest, false, true));
    run.dest.Connection().RollbackTrans();
    QVERIFY(run.dest.HasSentinel("spkassapayform"));
    // The rollback would restore an emptied table's sentinel too, so it is the log that shows the
    // table was never reached.
    QVERIFY(!run.Copied("spkassapayform"));
}

// With three rows in basa, stopping at row 2 names the row, and stopping at row 3 names the next
// table, though step 31 is still the last one run. In the third case no table is left, but the
// stop must be reported all the same.
void tst_RunTransferPlan::cancelStopsTheWalk_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("stopLine");
    QTest::addColumn<int>("lastStep");
    QTest::addColumn<int>("rowsOfLastStep");

    QTest::newRow("within a table") << "basa" << 2 << "Экспорт прерван после строки 2 из 3 таблицы basa" << 31 << 2;
    QTest::newRow("on a table's last row") << "basa" << 3 << "Экспорт прерван перед таблицей basakvitan" << 31 << 3;
    QTest::newRow("on the run's last row")
        << "skladclientsync" << 1 << "Экспорт прерван после переноса последней таблицы" << 52 << 1;
}

// A cancel in per-row commit mode: what was written stays, nothing after it
// is emptied or copied (the work journal included), the work log's last
// line says where the run stopped, and the caller learns of it even when
// the plan had nothing left to do.
void tst_RunTransferPlan::cancelStopsTheWalk() {
    QFETCH(QString, table);
    QFETCH(int, row);
    QFETCH(QString, stopLine);
    QFETCH(int, lastStep);
    QFETCH(int, rowsOfLastStep);

    TPlanRun run;
    run.source.FillEveryTable(1, 1);
    run.source.AddRow("basa", 2, "r2");
    run.source.AddRow("basa", 3, "r3");
    run.dest.PutSentinels();
    TCancellingHost host(run, table, row);
    TTransferObservers observers;
    observers.Add(run.texts);
    observers.Add(host);
    TTableExport engine(&run.keyMap);
    engine.ClearBeforeCopy = true;
    engine.Observer = &observers;
    engine.SetSourceConnection(&run.source.Connection());
    engine.SetDestConnection(&run.dest.Connection());
    // No transaction is begun here, unlike in TPlanRun::Run, because the engine commits row by
    // row.
    engine.CommitEachRow = true;

    try {
        TTransferSettings settings;
        settings.SourceVersion = Newest;
        RunTransferPlan(engine, host, settings);
        // Reached only if the plan returns normally; a cancelled run must leave by EPlanCancelled
        // even after its last row.
        QFAIL("the run went on as if nothing had been asked");
    } catch (const EPlanCancelled& cancelled) {
        QCOMPARE(cancelled.Message(), stopLine);
    }
    QVERIFY(engine.Cancelled);
    QVERIFY(!engine.CancelRequested);
    QVERIFY(run.log.Lines().last().endsWith(": " + stopLine));
    QVERIFY(!run.dest.Connection().InTransaction());

    QCOMPARE(host.Ran.last(), lastStep);
    for (const TPlanStep& step : TransferPlan()) {
        // The journal is not filled here, so once the walk has passed it the table must be empty.
        // In the two basa cases it lies after the stop and keeps its sentinel.
        if (step.WorkJournal && step.Number < lastStep) {
            QCOMPARE(run.dest.Count(step.Table), 0);
        } else if (step.Number < lastStep) {
            QCOMPARE(run.dest.Count(step.Table, "name = 'r1'"), 1);
        } else if (step.Number == lastStep) {
            // The exact count shows that the sentinel was removed and that copying stopped on
            // time; the name shows which row came last. For a stop at row 2 of basa that means two
            // rows, one of them r2.
            QCOMPARE(run.dest.Count(step.Table), rowsOfLastStep);
            QCOMPARE(run.dest.Count(step.Table, "name = 'r" + QString::number(rowsOfLastStep) + "'"), 1);
        } else {
            QVERIFY2(run.dest.HasSentinel(step.Table), step.Table);
        }
    }
}

// Supplies a main without a GUI application. The .moc include after it is needed because the class
// with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_RunTransferPlan)
#include "tst_RunTransferPlan.moc"
