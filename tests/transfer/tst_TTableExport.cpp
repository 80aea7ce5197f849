#include "EDatabaseError.h"
#include "TEngineFixture.h"
#include "TestCluster.h"
#include "TestDatabases.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEvent>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>
#include <thread>

using TLinks = QList<QPair<QString, QString>>;

namespace {

// Records the status text each time pending events are processed: one
// posted event, posted again from its own handler, is delivered once per
// processing of pending events.
class TEventProbe : public QObject {
public:
    // The first event is queued here, so the probe has to exist before the copy starts. The status
    // object is read on each delivery and must outlive the probe.
    explicit TEventProbe(const TStatusText* status) : status_(status) {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    // The handler queues a new event each time, so one is still waiting when the probe is
    // destroyed.
    ~TEventProbe() override { QCoreApplication::removePostedEvents(this); }
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        Seen.append(status_->SimpleText());
        // Qt deletes a posted event after delivering it, so a new one is needed for the next
        // round.
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }
    QStringList Seen;

private:
    // Not owned; only read.
    const TStatusText* status_;
};

// Key map rows as "table old→new".
QStringList KeyMapRows(const TdxMemData& map) {
    // Keeps the order in which the pairs were recorded, so comparing the list checks that order
    // too. A pair for table equip with old key 100 and new key 1 reads "equip 100→1".
    QStringList rows;
    for (int i = 0; i < map.RecordCount(); ++i)
        rows.append(QString("%1 %2→%3").arg(map.Row(i).TableName).arg(map.Row(i).ValueOld).arg(map.Row(i).ValueNew));
    return rows;
}

// NULL among integers compared by AsInts.
const qint64 Null = -999999;

// Query values as integers (drivers differ in the integer width).
QList<qint64> AsInts(const QVariantList& values) {
    QList<qint64> ints;
    // NULL gets a marker of its own because toLongLong would turn it into 0, and the link tests
    // have to tell a NULL link from a link of 0.
    for (const QVariant& v : values) ints.append(v.isNull() ? Null : v.toLongLong());
    return ints;
}

// The separator line that the dump of a failed row prints around its two lists of values.
const char* const Rule = "============================";

}  // namespace

class tst_TTableExport : public QObject {
    Q_OBJECT

private slots:
    // In the tests' locale (ru_RU) a work-log line starts with the local date
    // and time, day first, then ": " and the text.
    void WorkLogLineStartsWithTheLocalDateAndTime() {
        const QString text = "Перенос данных таблицы repair";
        QDateTime before, after;
        QString line;
        // The line takes the clock for itself, so it is made between two readings and made again
        // if the second changed meanwhile. With both readings in one second, the line must carry
        // that second.
        do {
            before = QDateTime::currentDateTime();
            line = TransferLogLine(text);
            after = QDateTime::currentDateTime();
        } while (before.toSecsSinceEpoch() != after.toSecsSinceEpoch());
        const QDate day = before.date();
        const QTime time = before.time();
        // The format pads each part with zeros: 5 March 2024, 07:08:09 gives "05.03.2024 07:08:09:
        // ".
        QCOMPARE(line, QString::asprintf("%02d.%02d.%04d %02d:%02d:%02d: ", day.day(), day.month(), day.year(),
                                         time.hour(), time.minute(), time.second()) +
                           text);
    }

    void EmptyTableNameGivesOneErrorLine_data() { testdb::AddKindRows(); }
    void EmptyTableNameGivesOneErrorLine() {
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.Both("CREATE TABLE parent (" + f.AutoKey() + ", name VARCHAR(20))");
        f.Dest.Execute("INSERT INTO parent (name) VALUES ('kept')");
        f.Engine->SetTableName("");
        // Set to show that a call refused for its empty name leaves the flag alone, whereas a real
        // copy switches it off.
        f.Engine->Descending = true;
        f.Engine->CopyTable();
        // One error line is the only trace: the work log and the status stay empty, the key map is
        // not even opened, and the destination row is kept.
        QCOMPARE(f.Errors.Lines(), QStringList{"Ошибка: Не задано имя таблицы"});
        QVERIFY(f.Log.Lines().isEmpty());
        QVERIFY(f.Status.Texts.isEmpty());
        QVERIFY(f.Engine->Descending);
        QVERIFY(!f.KeyMap.Active());
        QCOMPARE(testdb::Column(f.Dest, "SELECT name FROM parent"), QVariantList{"kept"});
    }

    void AbortedEngineCopiesNothingButClearTableDeletes_data() { testdb::AddKindRows(); }
    void AbortedEngineCopiesNothingButClearTableDeletes() {
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.Both("CREATE TABLE parent (" + f.AutoKey() + ", name VARCHAR(20))");
        f.Source.Execute("INSERT INTO parent (name) VALUES ('a'), ('b')");
        f.Dest.Execute("INSERT INTO parent (name) VALUES ('kept')");
        // Set before the copy, as a failed row in an earlier table would leave it.
        f.Engine->Aborted = true;
        f.Copy("parent");
        QVERIFY(f.Log.Lines().isEmpty());
        QVERIFY(f.Errors.Lines().isEmpty());
        QVERIFY(f.Status.Texts.isEmpty());
        // The copy returns before it opens the key map and before it clears the destination, so
        // the row 'kept' is still there.
        QVERIFY(!f.KeyMap.Active());
        QCOMPARE(testdb::Column(f.Dest, "SELECT name FROM parent"), QVariantList{"kept"});

        f.Engine->ClearBeforeCopy = false;
        // The table name from the copy above is still set, so this call is aimed at parent. With
        // ClearBeforeCopy off it deletes nothing.
        f.Engine->ClearTable();
        QCOMPARE(testdb::Column(f.Dest, "SELECT name FROM parent"), QVariantList{"kept"});
        f.Engine->ClearBeforeCopy = true;
        // Aborted is still true here, yet the rows go: ClearTable heeds ClearBeforeCopy but not
        // Aborted. Cancelled does stop it, as a later test shows.
        f.Engine->ClearTable();
        QVERIFY(testdb::Column(f.Dest, "SELECT name FROM parent").isEmpty());
    }

    void EmptySourceTableGivesStartAndEndLines_data() {
        testdb::AddKindColumn();
        QTest::addColumn<bool>("commitEachRow");
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            testdb::KindRow(kind, "single transaction") << false;
            testdb::KindRow(kind, "commit each row") << true;
        }
    }
    void EmptySourceTableGivesStartAndEndLines() {
        QFETCH(bool, commitEachRow);
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.NewEngine(commitEachRow);
        f.Both("CREATE TABLE clientgrup (" + f.AutoKey() + ", name VARCHAR(20), root INT)");
        // The old row shows that the destination is cleared even when the source has nothing to
        // put in its place.
        f.Dest.Execute("INSERT INTO clientgrup (name, root) VALUES ('old', 0)");
        // The self-link asks for a second pass, which has no rows to visit and must add neither an
        // error nor a log line.
        f.Copy("ClientGrup", {}, {"root"});
        QCOMPARE(f.LogTexts(), (QStringList{"Перенос данных таблицы clientgrup", "Перенос данных таблицы завершен."}));
        QVERIFY(f.Errors.Lines().isEmpty());
        QVERIFY(f.Status.Texts.isEmpty());
        QCOMPARE(f.Engine->RecordTotal(), 0);
        // Holds in both modes: with no rows, commit-each-row mode must not leave a transaction
        // open either.
        QVERIFY(!f.Dest.InTransaction());
        QVERIFY(testdb::Column(f.Dest, "SELECT name FROM clientgrup").isEmpty());
        // The map is open but empty, since no row produced a key pair.
        QCOMPARE(f.KeyMap.RecordCount(), 0);
    }

    // A mixed-case name is used lower-cased in the statements (MariaDB's table
    // names are case-sensitive here), the key map, the progress text and the
    // lines; every row gets the destination's key; the status text is set
    // once per row; by default pending events are processed at the first row
    // (and then at a human rate, tst_TEventsAtHumanRate).
    void CopyRenumbersRowsAndRecordsKeys_data() { testdb::AddKindRows(); }
    void CopyRenumbersRowsAndRecordsKeys() {
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.Both("CREATE TABLE partsnaklad (" + f.AutoKey() + ", name VARCHAR(20), summa DOUBLE)");
        f.Source.Execute(
            "INSERT INTO partsnaklad (kod, name, summa) VALUES (5, 'a', 1.5), (9, 'б', NULL), (12, 'c', -3)");
        f.Dest.Execute("INSERT INTO partsnaklad (kod, name) VALUES (100, 'old')");
        TEventProbe probe(&f.Status);
        f.Copy("PartsNaklad");

        const QList<QVariantList> rows = testdb::Rows(f.Dest, "SELECT kod, name, summa FROM partsnaklad ORDER BY kod");
        QCOMPARE(rows.size(), 3);
        QStringList expectedMap;
        const QStringList names = {"a", "б", "c"};
        const QList<qint32> oldKeys = {5, 9, 12};
        for (int i = 0; i < 3; ++i) {
            QVERIFY(rows[i][0].toInt() > 100);  // new keys, after the deleted row's
            QCOMPARE(rows[i][1].toString(), names[i]);
            expectedMap.append(QString("partsnaklad %1→%2").arg(oldKeys[i]).arg(rows[i][0].toInt()));
        }
        QCOMPARE(rows[0][2].toDouble(), 1.5);
        QVERIFY(rows[1][2].isNull());
        QCOMPARE(KeyMapRows(f.KeyMap), expectedMap);

        const QStringList progress = {"Экспорт таблицы partsnaklad: 1 из 3", "Экспорт таблицы partsnaklad: 2 из 3",
                                      "Экспорт таблицы partsnaklad: 3 из 3"};
        QCOMPARE(f.Status.Texts, progress);
        QVERIFY(!probe.Seen.isEmpty());
        QCOMPARE(probe.Seen.first(), progress.first());
        for (const QString& seen : probe.Seen) QVERIFY2(progress.contains(seen), qPrintable(seen));
        QCOMPARE(f.LogTexts(), (QStringList{"Перенос данных таблицы partsnaklad", "Перенос данных таблицы завершен."}));
        QVERIFY(f.Errors.Lines().isEmpty());
        QCOMPARE(f.Engine->CurrentTable(), QString("partsnaklad"));
    }

    void ClearBeforeCopyOffKeepsDestinationRows_data() { testdb::AddKindRows(); }
    void ClearBeforeCopyOffKeepsDestinationRows() {
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.Both("CREATE TABLE units (" + f.AutoKey() + ", name VARCHAR(20))");
        f.Source.Execute("INSERT INTO units (name) VALUES ('new')");
        f.Dest.Execute("INSERT INTO units (name) VALUES ('kept')");
        f.Engine->ClearBeforeCopy = false;
        f.Copy("units");
        // The kept row has the smaller key, so it comes first; the new row is numbered after it.
        QCOMPARE(testdb::Column(f.Dest, "SELECT name FROM units ORDER BY kod"), (QVariantList{"kept", "new"}));
    }

    void KeyColumnInOtherLetterCaseIsNotCopied_data() {
        testdb::AddKindColumn();
        QTest::addColumn<QString>("sourceKey");
        QTest::addColumn<QString>("destKey");
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            testdb::KindRow(kind, "source KOD") << "KOD"
                                                << "kod";
            testdb::KindRow(kind, "destination Kod") << "kod"
                                                     << "Kod";
        }
    }
    void KeyColumnInOtherLetterCaseIsNotCopied() {
        QFETCH(QString, sourceKey);
        QFETCH(QString, destKey);
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        // The source key is a plain integer with values far from 1, while the destination numbers
        // its own rows. That makes a copied key easy to tell from a new one.
        f.Source.Execute("CREATE TABLE equip (" + sourceKey + " INT PRIMARY KEY, name VARCHAR(20))");
        f.Dest.Execute("CREATE TABLE equip (" + f.AutoKey(destKey) + ", name VARCHAR(20))");
        f.Source.Execute("INSERT INTO equip VALUES (100, 'a'), (200, 'b')");
        f.Copy("equip");
        // Copying the key under its other spelling would give 100 and 200 here. The query can say
        // kod for both rows of the data, as SQLite and MariaDB ignore case in column names.
        QCOMPARE(AsInts(testdb::Column(f.Dest, "SELECT kod FROM equip ORDER BY kod")), (QList<qint64>{1, 2}));
        QCOMPARE(KeyMapRows(f.KeyMap), (QStringList{"equip 100→1", "equip 200→2"}));
        QVERIFY(f.Errors.Lines().isEmpty());
    }

    // Copied whole, no key recorded; later links to it find nothing; its
    // second pass reports the missing key column once per row.
    void SourceWithoutKeyColumn_data() { testdb::AddKindRows(); }
    void SourceWithoutKeyColumn() {
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.Source.Execute("CREATE TABLE typephone (name VARCHAR(20), root INT)");
        f.Dest.Execute("CREATE TABLE typephone (" + f.AutoKey() + ", name VARCHAR(20), root INT)");
        // The roots 0 and 1 are compared again after the copy: without a key there is no way to
        // match rows in the second pass, so they stay as they were.
        f.Source.Execute("INSERT INTO typephone VALUES ('a', 0), ('b', 1)");
        f.Both("CREATE TABLE phone (" + f.AutoKey() + ", typephone INT)");
        f.Source.Execute("INSERT INTO phone (kod, typephone) VALUES (1, 1)");

        f.Copy("TypePhone", {}, {"root"});
        QCOMPARE(testdb::Rows(f.Dest, "SELECT name, root FROM typephone ORDER BY kod"),
                 (QList<QVariantList>{{"a", 0}, {"b", 1}}));
        QCOMPARE(f.KeyMap.RecordCount(), 0);
        const QString missingKey = "Ошибка: Ключевое поле kod не найдено в источнике typephone";
        // One line for each of the two rows, both from the second pass; the first pass copies a
        // table without kod silently.
        QCOMPARE(f.Errors.Lines(), (QStringList{missingKey, missingKey}));

        // Emptied so that the next comparison sees only what the copy of phone reports.
        f.Errors.Clear();
        f.Copy("Phone", {{"TypePhone", "TypePhone"}});
        QCOMPARE(f.Errors.Lines(), QStringList{"Ошибка: Не найдено значение поля typephone равное 1 для "
                                               "таблицы typephone в базе приемника (таблица phone)"});
        // Source key 1 was never recorded for typephone, so the link becomes NULL instead of
        // keeping a number that means nothing in the destination.
        QCOMPARE(AsInts(testdb::Column(f.Dest, "SELECT typephone FROM phone")), QList<qint64>{Null});
    }

    void LinksAreRewrittenThroughTheKeyMap_data() {
        testdb::AddKindColumn();
        QTest::addColumn<QVariant>("link");
        QTest::addColumn<QString>("expected");  // "new key", "null" or "0"
        QTest::addColumn<QStringList>("errors");
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            // Source key 50 belongs to the row named 'y', so the link must end up as the new key
            // of 'y'.
            testdb::KindRow(kind, "copied row") << QVariant(50) << "new key" << QStringList();
            // Zero is treated as "no link": it becomes NULL and leaves a compatibility line, which
            // ends with the name of the row concerned.
            testdb::KindRow(kind, "zero")
                << QVariant(0) << "null"
                << QStringList{"Совместимость: Значение поля kodgrup для таблицы client равно 0 в базе "
                               "источника, обнуляется (Вася)"};
            // A link that is already NULL stays NULL and leaves no line.
            testdb::KindRow(kind, "null") << QVariant() << "null" << QStringList();
            // No row of clientgrup has key 999, so the lookup fails and the link is cleared with
            // an error line.
            testdb::KindRow(kind, "not in key map")
                << QVariant(999) << "null"
                << QStringList{"Ошибка: Не найдено значение поля kodgrup равное 999 для таблицы clientgrup "
                               "в базе приемника (таблица client)"};
        }
    }
    void LinksAreRewrittenThroughTheKeyMap() {
        QFETCH(QVariant, link);
        QFETCH(QString, expected);
        QFETCH(QStringList, errors);
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.Both("CREATE TABLE clientgrup (" + f.AutoKey() + ", name VARCHAR(20))");
        // The column is KodGrup here, but the messages expected above say kodgrup, so names are
        // lower-cased for the lines as well.
        f.Both("CREATE TABLE client (" + f.AutoKey() + ", name VARCHAR(20), KodGrup INT)");
        f.Source.Execute("INSERT INTO clientgrup (kod, name) VALUES (40, 'x'), (50, 'y')");
        // A null QVariant would turn into an empty string and break the statement, so it is
        // written as the word NULL.
        f.Source.Execute("INSERT INTO client (kod, name, KodGrup) VALUES (7, 'Вася', " +
                         (link.isNull() ? QString("NULL") : link.toString()) + ")");
        f.Copy("ClientGrup");
        // A link the source lacks is passed over without a line.
        f.Copy("Client", {{"KodGrup", "ClientGrup"}, {"KodAbsent", "ClientGrup"}});

        // The group is found by name because its number in the destination is not 50: the copy
        // numbers the rows afresh.
        const QVariantList grup = testdb::Column(f.Dest, "SELECT kod FROM clientgrup WHERE name = 'y'");
        const QVariant value = testdb::Column(f.Dest, "SELECT KodGrup FROM client").value(0);
        if (expected == "new key")
            QCOMPARE(value.toLongLong(), grup.value(0).toLongLong());
        else if (expected == "null")
            QVERIFY(value.isNull());
        // The whole list is compared, so this also proves that the link KodAbsent, which the
        // source does not have, added no line.
        QCOMPARE(f.Errors.Lines(), errors);
        QCOMPARE(testdb::Column(f.Dest, "SELECT name FROM client"), QVariantList{"Вася"});
    }

    // The destination's key does not grow (a default instead of numbering):
    // the repeated maximum, or a maximum of 0, is not recorded; with a
    // self-link, the second pass then finds no key map row.
    void KeyThatDoesNotGrowIsNotRecorded_data() {
        testdb::AddKindColumn();
        QTest::addColumn<int>("defaultKey");
        QTest::addColumn<QStringList>("selfLinks");
        QTest::addColumn<QStringList>("keyMap");
        QTest::addColumn<QStringList>("errors");
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            // Both rows get the default key 5. After row 1 the largest key is 5 and the pair 1→5
            // is recorded; after row 2 it is still 5, so source key 2 gets no pair and one error
            // line.
            testdb::KindRow(kind, "repeated maximum")
                << 5 << QStringList() << QStringList{"spsklad 1→5"}
                << QStringList{
                       "Ошибка: Значение ключевого поля kod для таблицы spsklad равное 5 уже есть в базе приемника"};
            // A largest key of 0 is refused for both rows, which gives the first two lines and an
            // empty map. The second pass then looks for keys 1 and 2 and misses each, which gives
            // the other two.
            testdb::KindRow(kind, "maximum 0")
                << 0 << QStringList{"root"} << QStringList()
                << QStringList{
                       "Ошибка: Значение ключевого поля kod для таблицы spsklad равно 0 в базе приемника",
                       "Ошибка: Значение ключевого поля kod для таблицы spsklad равно 0 в базе приемника",
                       "Ошибка: Не найдено значение ключевого поля kod равное 1 в таблице соответствий (spsklad)",
                       "Ошибка: Не найдено значение ключевого поля kod равное 2 в таблице соответствий (spsklad)"};
        }
    }
    void KeyThatDoesNotGrowIsNotRecorded() {
        QFETCH(int, defaultKey);
        QFETCH(QStringList, selfLinks);
        QFETCH(QStringList, keyMap);
        QFETCH(QStringList, errors);
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.Source.Execute("CREATE TABLE spsklad (kod INT PRIMARY KEY, name VARCHAR(20), root INT)");
        // The key column has no unique index, so the database accepts the repeated default and the
        // check falls to the engine.
        f.Dest.Execute(
            QString("CREATE TABLE spsklad (kod INT NOT NULL DEFAULT %1, name VARCHAR(20), root INT)").arg(defaultKey));
        // Each row links to the other, so the second pass has a self-link to look at in both.
        f.Source.Execute("INSERT INTO spsklad VALUES (1, 'a', 2), (2, 'b', 1)");
        f.Copy("spsklad", {}, selfLinks);
        QCOMPARE(KeyMapRows(f.KeyMap), keyMap);
        QCOMPARE(f.Errors.Lines(), errors);
        // An unrecorded key does not stop the copy: both rows are in the destination.
        QCOMPARE(testdb::Column(f.Dest, "SELECT name FROM spsklad ORDER BY name"), (QVariantList{"a", "b"}));
    }

    // An error that ends a copy says which database, table, row and column
    // gave it, in front of the database's (or the conversion's) own text.
    void ErrorsSayWhere_data() {
        testdb::AddKindColumn();
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("own");  // part of the underlying text
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            // Row 7 holds a proper date and passes, row 8 holds a word. The expected place
            // therefore names row 8 and the column datein.
            testdb::KindRow(kind, "a text in a date column")
                << "date"
                << "База приемника, таблица equip, строка источника kod = 8, поле datein: "
                << "вчера";
            // A missing table fails before a source row is involved, so the place ends at the
            // table name, without row or column.
            testdb::KindRow(kind, "no table in the destination") << "nodest"
                                                                 << "База приемника, таблица equip: "
                                                                 << "equip";
            testdb::KindRow(kind, "no table in the source") << "nosource"
                                                            << "База источника, таблица equip: "
                                                            << "equip";
        }
    }
    void ErrorsSayWhere() {
        QFETCH(QString, fault);
        QFETCH(QString, place);
        QFETCH(QString, own);
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.NewEngine();
        const QString columns = f.AutoKey() + ", name VARCHAR(20), datein ";
        if (fault != "nosource") {
            // Only the date case stores datein as text in the source. The destination column is
            // always DATETIME, so the value has to be converted on the way.
            f.Source.Execute("CREATE TABLE equip (" + columns + (fault == "date" ? "VARCHAR(20))" : "DATETIME)"));
            f.Source.Execute(fault == "date" ? "INSERT INTO equip (kod, name, datein) VALUES (7, 'a', '2024-05-01'), "
                                               "(8, 'b', 'вчера')"
                                             : "INSERT INTO equip (kod, name) VALUES (7, 'a')");
        }
        if (fault != "nodest") f.Dest.Execute("CREATE TABLE equip (" + columns + "DATETIME)");
        try {
            f.Copy("equip");
            QFAIL("the copy went on");
        } catch (const db::EDatabaseError& error) {
            QVERIFY2(error.Message().startsWith(place), qPrintable(error.Message()));
            // Only the part after the place is searched: the place itself contains "equip", so a
            // search of the whole message would pass even without the database's own text.
            QVERIFY2(error.Message().mid(place.size()).contains(own, Qt::CaseInsensitive), qPrintable(error.Message()));
        }
        // These errors leave the copy as an exception. The flag and the message box belong to the
        // other route, a row that could not be saved.
        QVERIFY(!f.Engine->Aborted);
        QVERIFY(f.Messages.isEmpty());
    }

    // A row that cannot be saved: the database's message in the message box,
    // Aborted, the error line with the row's key, the dump as the last lines
    // of the work log and no end line; rows saved before it stay; later
    // tables are not touched. In per-row mode the row's transaction is rolled
    // back.
    void FailedSaveAbortsTheRun_data() {
        testdb::AddKindColumn();
        QTest::addColumn<bool>("foreignKey");
        QTest::addColumn<bool>("commitEachRow");
        QTest::addColumn<QString>("message");  // part of the database's text
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            // The two databases word the same refusal differently; each text is a fragment of the
            // real message and is compared without regard to case.
            const QString notNull = kind == testdb::TBackendKind::Sqlite ? "NOT NULL" : "cannot be null";
            testdb::KindRow(kind, "not null") << false << false << notNull;
            testdb::KindRow(kind, "not null, commit each row") << false << true << notNull;
        }
        // SQLite leaves foreign keys unchecked unless asked; InnoDB checks them.
        testdb::KindRow(testdb::TBackendKind::MariaDb, "foreign key")
            << true << false << "foreign key constraint fails";
        testdb::KindRow(testdb::TBackendKind::MariaDb, "foreign key, commit each row")
            << true << true << "foreign key constraint fails";
    }
    void FailedSaveAbortsTheRun() {
        QFETCH(bool, foreignKey);
        QFETCH(bool, commitEachRow);
        QFETCH(QString, message);
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.NewEngine(commitEachRow);
        // Named outright because the foreign key rows need InnoDB: the check depends on the
        // storage engine, not only on the constraint.
        const QString engine = f.IsMariaDb() ? " ENGINE=InnoDB" : "";
        f.Both("CREATE TABLE spvaluta (" + f.AutoKey() + ", name VARCHAR(20))" + engine);
        f.Source.Execute("CREATE TABLE spvalutakurs (kod INT PRIMARY KEY, kodvaluta INT, name VARCHAR(20))");
        // Just one rule is active in each case: the name may be NULL when the foreign key is under
        // test, so row 2 can fail for only one reason.
        f.Dest.Execute("CREATE TABLE spvalutakurs (" + f.AutoKey() + ", kodvaluta INT, name VARCHAR(20) " +
                       (foreignKey ? "" : "NOT NULL") + ")" + engine);
        if (foreignKey)
            f.Dest.Execute("ALTER TABLE spvalutakurs ADD FOREIGN KEY (kodvaluta) REFERENCES spvaluta (kod)");
        f.Both("CREATE TABLE options (" + f.AutoKey() + ", name VARCHAR(20))");
        f.Source.Execute("INSERT INTO spvaluta (kod, name) VALUES (3, 'rub')");
        // Row 2 fails: a NULL name, or (its link not registered, so copied
        // unchanged) a currency that the destination does not have.
        f.Source.Execute(foreignKey ? "INSERT INTO spvalutakurs VALUES (1, NULL, 'a'), (2, 77, 'b'), (3, NULL, 'c')"
                                    : "INSERT INTO spvalutakurs VALUES (1, 3, 'a'), (2, 3, NULL), (3, 3, 'c')");
        f.Source.Execute("INSERT INTO options (name) VALUES ('new')");
        f.Dest.Execute("INSERT INTO options (name) VALUES ('kept')");

        // Copied first so that the destination has a currency row; the run is still healthy when
        // the second table starts.
        f.Copy("spvaluta");
        f.Copy("SpValutaKurs");
        QVERIFY(f.Engine->Aborted);
        QCOMPARE(f.Messages.size(), 1);
        QVERIFY2(f.Messages[0].contains(message, Qt::CaseInsensitive), qPrintable(f.Messages[0]));
        QVERIFY2(f.Messages[0].startsWith("База приемника, таблица spvalutakurs, строка источника kod = 2:\n"),
                 qPrintable(f.Messages[0]));
        // value() gives an empty string when there are no lines, so a missing error line fails the
        // comparison instead of reading outside the list.
        QCOMPARE(f.Errors.Lines().value(f.Errors.Lines().size() - 1),
                 QString("Ошибка: Не удалось сохранить строку таблицы spvalutakurs со значением ключевого поля kod "
                         "равное 2"));

        const QStringList log = f.LogTexts();
        const qsizetype dump = log.indexOf("Ошибка записи данных");
        // indexOf gives -1 when the dump is missing. Position 0 would be wrong too, as the start
        // line of a table comes before it.
        QVERIFY(dump > 0);
        // The dump ends the work log: no end line for this table.
        const QString link = foreignKey ? "kodvaluta=77" : "kodvaluta=3";
        const QString name = foreignKey ? "name=b" : "name=ISNULL";
        // The source values come first, then the values meant for the destination. There
        // kod=ISNULL, because the database had not given the row a key, and kodvaluta is the
        // source number, as no link was passed for it.
        QCOMPARE(log.mid(dump), (QStringList{"Ошибка записи данных", "Значение источника", Rule, "kod=2", link, name,
                                             "Значение приемника", Rule, "kod=ISNULL", link, name, Rule}));
        if (commitEachRow) {
            // The line directly before the dump is the one about reading row 2, so the dump can be
            // traced to its row in the log.
            QCOMPARE(log.mid(dump - 1, 1), QStringList{"@Считываем значение строки с порядковым номером 2"});
            QVERIFY(!f.Dest.InTransaction());
        }
        // Row 1 was saved before the failure and stays; row 3 was never tried, although it is
        // valid.
        QCOMPARE(testdb::Column(f.Dest, "SELECT name FROM spvalutakurs"), QVariantList{"a"});

        // Every later table of the run is left alone.
        const int logLines = f.Log.Lines().size();
        const int errorLines = f.Errors.Lines().size();
        f.Copy("Options");
        QCOMPARE(f.Log.Lines().size(), logLines);
        QCOMPARE(f.Errors.Lines().size(), errorLines);
        QCOMPARE(testdb::Column(f.Dest, "SELECT name FROM options"), QVariantList{"kept"});
        // Still the one message from the failed row: skipping a later table does not bring up the
        // box again.
        QCOMPARE(f.Messages.size(), 1);
    }

    // Another writer's row between the insert and the key query: the largest
    // key is not the one the insert told. The run stops at that row as at a
    // failed save, and the row itself does not stay. SQLite lets a trigger
    // write the table it fires on, which puts the other row exactly there.
    void AnotherWriterStopsTheRun_data() {
        testdb::AddKindColumn();
        QTest::addColumn<bool>("commitEachRow");
        QTest::addColumn<QVariantList>("names");  // of the destination afterwards
        testdb::KindRow(testdb::TBackendKind::Sqlite, "one transaction") << false << QVariantList{"a", "intruder"};
        // The other row came in the row's own transaction, and goes with it.
        testdb::KindRow(testdb::TBackendKind::Sqlite, "commit each row") << true << QVariantList{"a"};
    }
    void AnotherWriterStopsTheRun() {
        QFETCH(bool, commitEachRow);
        QFETCH(QVariantList, names);
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.NewEngine(commitEachRow);
        f.Both("CREATE TABLE spvaluta (" + f.AutoKey() + ", name VARCHAR(20))");
        f.Dest.Execute("CREATE TRIGGER intruder AFTER INSERT ON spvaluta WHEN new.name = 'b' "
                       "BEGIN INSERT INTO spvaluta (name) VALUES ('intruder'); END");
        f.Source.Execute("INSERT INTO spvaluta (kod, name) VALUES (4, 'a'), (5, 'b'), (6, 'c')");
        if (!commitEachRow) f.Dest.BeginTrans();
        f.Copy("spvaluta");
        if (!commitEachRow) f.Dest.CommitTrans();

        QVERIFY(f.Engine->Aborted);
        QCOMPARE(f.Messages.size(), 1);
        QVERIFY2(f.Messages[0].startsWith("База приемника, таблица spvaluta, строка источника kod = 5:\n"
                                          "Другой сеанс пишет в таблицу spvaluta: строка сохранена с ключом kod = 2, "
                                          "а наибольший ключ таблицы равен 3."),
                 qPrintable(f.Messages[0]));
        QCOMPARE(f.Errors.Lines().value(f.Errors.Lines().size() - 1),
                 QString(
                     "Ошибка: Не удалось сохранить строку таблицы spvaluta со значением ключевого поля kod равное 5"));
        QCOMPARE(KeyMapRows(f.KeyMap), QStringList{"spvaluta 4→1"});
        QCOMPARE(testdb::Column(f.Dest, "SELECT name FROM spvaluta ORDER BY kod"), names);
        QVERIFY(!f.Dest.InTransaction());
    }

    // A real second writer on another node of a Galera cluster, timed so
    // that its row comes between the engine's insert and its key query: an
    // AFTER INSERT trigger of row "b" on node 1 takes a named lock that says
    // it is there, then waits for the gate lock, which the writer holds until
    // its row from node 2 is applied on node 1. Named locks read no table, so
    // the row's transaction has no snapshot yet. The insert's own key was
    // handed out before, so the largest key is the writer's.
    void AnotherWriterOnAnotherNodeStopsTheRun() {
        QUARNEL_REQUIRE_CLUSTER();
        const QString database = "tst_ttableexport_writer";
        testcluster::CreateClusterDatabase(database);
        QTemporaryDir dir;
        db::TADOConnection source;
        source.SetConnectionString(testdb::NewSqliteFile(dir.filePath("source.db")));
        source.Open();
        source.Execute("CREATE TABLE spvaluta (kod INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(20))");
        source.Execute("INSERT INTO spvaluta (kod, name) VALUES (4, 'a'), (5, 'b'), (6, 'c')");
        db::TADOConnection dest;
        dest.SetConnectionString(testcluster::NodeConnectionString(1, database));
        dest.Open();
        dest.Execute("CREATE TABLE spvaluta (kod INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20)) ENGINE=InnoDB");
        dest.Execute("CREATE TRIGGER waits AFTER INSERT ON spvaluta FOR EACH ROW BEGIN IF NEW.name = 'b' THEN "
                     "DO GET_LOCK('tst_writer_entered', 0), GET_LOCK('tst_writer_gate', 30), "
                     "RELEASE_LOCK('tst_writer_gate'), RELEASE_LOCK('tst_writer_entered'); END IF; END");
        testcluster::WaitForReplication(1);
        db::TADOConnection node1;
        node1.SetConnectionString(testcluster::NodeConnectionString(1, database));
        node1.Open();
        db::TADOConnection node2;
        node2.SetConnectionString(testcluster::NodeConnectionString(2, database));
        node2.Open();
        QCOMPARE(testdb::Number(node1, "select get_lock('tst_writer_gate', 0)"), 1);

        QString writerFailure;
        std::thread writer([&] {
            try {
                QDeadlineTimer deadline(30000);
                while (testdb::Value(node1, "select is_used_lock('tst_writer_entered')").isNull()) {
                    if (deadline.hasExpired()) throw db::EDatabaseError("the trigger never came to the gate");
                    QThread::msleep(5);
                }
                node2.Execute("INSERT INTO spvaluta (kod, name) VALUES (1000000, 'intruder')");
                testcluster::WaitForReplication(2);
            } catch (const db::EDatabaseError& error) {
                writerFailure = error.Message();
            }
            testdb::Number(node1, "select release_lock('tst_writer_gate')");
        });
        TdxMemData keyMap;
        QStringList messages;
        TTableExport engine(&keyMap);
        engine.ShowMessage = [&](const QString& message) { messages << message; };
        engine.ClearBeforeCopy = true;
        engine.CommitEachRow = true;
        engine.SetSourceConnection(&source);
        engine.SetDestConnection(&dest);
        engine.SetTableName("spvaluta");
        engine.CopyTable();
        writer.join();
        QVERIFY2(writerFailure.isEmpty(), qPrintable(writerFailure));

        QVERIFY(engine.Aborted);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(QRegularExpression("^База приемника, таблица spvaluta, строка источника kod = 5:\n"
                                    "Другой сеанс пишет в таблицу spvaluta: строка сохранена с ключом kod = \\d+, "
                                    "а наибольший ключ таблицы равен 1000000\\.")
                     .match(messages[0])
                     .hasMatch(),
                 qPrintable(messages[0]));
        QCOMPARE(keyMap.RecordCount(), 1);
        QVERIFY(!dest.InTransaction());
        // The writer's row stays; the run's row "b" went with its transaction.
        QCOMPARE(testdb::Column(dest, "SELECT name FROM spvaluta ORDER BY kod"), (QVariantList{"a", "intruder"}));
    }

    // A batched run learns its keys from what the insert returned and checks
    // them against the largest key once per batch. A second session commits a
    // row with a larger key while the batch's insert is under way: an AFTER
    // INSERT trigger of the batch's last row takes a named lock that says it
    // is there, then waits at the gate until the writer has committed. Under
    // READ COMMITTED the key query sees that row. The batch is taken back and
    // the run stops at the batch's first row as at a failed save.
    void BatchKeysThatDisagreeWithTheLargestKeyStopTheRun() {
        QUARNEL_REQUIRE_MARIADB();
        TEngineFixture f(testdb::TBackendKind::MariaDb, "tst_ttableexport");
        f.Engine->Batched = true;
        f.Both("CREATE TABLE spvaluta (" + f.AutoKey() + ", name VARCHAR(20)) ENGINE=InnoDB");
        f.Dest.Execute("CREATE TRIGGER waits AFTER INSERT ON spvaluta FOR EACH ROW BEGIN IF NEW.name = 'd' THEN "
                       "DO GET_LOCK('tst_batch_entered', 0), GET_LOCK('tst_batch_gate', 30), "
                       "RELEASE_LOCK('tst_batch_gate'), RELEASE_LOCK('tst_batch_entered'); END IF; END");
        f.Source.Execute("INSERT INTO spvaluta (kod, name) VALUES (4, 'a'), (5, 'b'), (6, 'c'), (7, 'd')");
        f.Dest.Execute("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED");
        db::TADOConnection gate;
        gate.SetConnectionString(f.Dest.ConnectionString());
        gate.Open();
        QCOMPARE(testdb::Number(gate, "select get_lock('tst_batch_gate', 0)"), 1);

        QString writerFailure;
        std::thread writer([&] {
            try {
                db::TADOConnection other;
                other.SetConnectionString(f.Dest.ConnectionString());
                other.Open();
                QDeadlineTimer deadline(30000);
                while (testdb::Value(other, "select is_used_lock('tst_batch_entered')").isNull()) {
                    if (deadline.hasExpired()) throw db::EDatabaseError("the trigger never came to the gate");
                    QThread::msleep(5);
                }
                other.Execute("INSERT INTO spvaluta (kod, name) VALUES (1000000, 'intruder')");
            } catch (const db::EDatabaseError& error) {
                writerFailure = error.Message();
            }
            testdb::Number(gate, "select release_lock('tst_batch_gate')");
        });
        f.Dest.BeginTrans();
        f.Copy("spvaluta");
        f.Dest.CommitTrans();
        writer.join();
        QVERIFY2(writerFailure.isEmpty(), qPrintable(writerFailure));

        QVERIFY(f.Engine->Aborted);
        QCOMPARE(f.Messages, QStringList{"База приемника, таблица spvaluta, строка источника kod = 5:\n"
                                         "ключи, выданные новым строкам, не сходятся с наибольшим ключом таблицы "
                                         "(1000000): в таблицу пишет другой сеанс"});
        QCOMPARE(f.Errors.Lines().value(f.Errors.Lines().size() - 1),
                 QString(
                     "Ошибка: Не удалось сохранить строку таблицы spvaluta со значением ключевого поля kod равное 5"));
        // The failed row's dump names the batch's first row.
        const QStringList log = f.LogTexts();
        const qsizetype dump = log.indexOf("Ошибка записи данных");
        QVERIFY(dump >= 0);
        QCOMPARE(log.mid(dump + 3, 2), (QStringList{"kod=5", "name=b"}));
        // Only the row before the batch is the run's; the writer's row stays.
        QCOMPARE(KeyMapRows(f.KeyMap), QStringList{"spvaluta 4→1"});
        QCOMPARE(testdb::Column(f.Dest, "SELECT name FROM spvaluta ORDER BY kod"), (QVariantList{"a", "intruder"}));
    }

    // An engine whose runner gives it no box of its own still passes the
    // database's message of a failed row on: to the warning log.
    void FailedRowWithoutABoxGoesToTheWarningLog_data() { testdb::AddKindRows(); }
    void FailedRowWithoutABoxGoesToTheWarningLog() {
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        // Built by hand from the fixture's parts instead of taking f.Engine, so that it gets the
        // key map, both connections and an observer but nothing to show a message with.
        TTableExport engine(&f.KeyMap);
        engine.SetSourceConnection(&f.Source);
        engine.SetDestConnection(&f.Dest);
        engine.Observer = &f.Texts;
        f.Source.Execute("CREATE TABLE spvalutakurs (kod INT PRIMARY KEY, name VARCHAR(20))");
        f.Dest.Execute("CREATE TABLE spvalutakurs (" + f.AutoKey() + ", name VARCHAR(20) NOT NULL)");
        f.Source.Execute("INSERT INTO spvalutakurs VALUES (1, 'a'), (2, NULL)");

        // Has to be set up before the copy. Qt Test fails the test if the announced warning never
        // comes. The dot must match line breaks too, since the database's text follows on a new
        // line and may have several.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^База приемника, таблица spvalutakurs, строка источника kod = 2:\n"
                                                ".*(NOT NULL|cannot be null)",
                                                QRegularExpression::CaseInsensitiveOption |
                                                    QRegularExpression::DotMatchesEverythingOption));
        engine.SetTableName("SpValutaKurs");
        engine.CopyTable();
        QVERIFY(engine.Aborted);
        // The failure is handled as it is with a box: the run is aborted and the row saved before
        // it stays.
        QCOMPARE(testdb::Column(f.Dest, "SELECT name FROM spvalutakurs"), QVariantList{"a"});
    }

    // Descending reads one table by descending key: a link into the same
    // table then finds the rows with larger keys, already copied. The next
    // table is read in the source's own order again.
    void DescendingAppliesToOneCopyOnly_data() { testdb::AddKindRows(); }
    void DescendingAppliesToOneCopyOnly() {
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.Both("CREATE TABLE partsnaklad (" + f.AutoKey() + ", name VARCHAR(20), kodnak1 INT)");
        f.Both("CREATE TABLE partsnakladcon (" + f.AutoKey() + ", name VARCHAR(20))");
        // Rows 1 and 3 point at each other, so one reading order can satisfy only one of the
        // links. Descending order satisfies that of row 1, which is read last.
        f.Source.Execute("INSERT INTO partsnaklad VALUES (1, 'a', 3), (2, 'b', NULL), (3, 'c', 1)");
        f.Source.Execute("INSERT INTO partsnakladcon VALUES (1, 'x'), (2, 'y')");

        f.Copy("PartsNaklad", {{"kodnak1", "PartsNaklad"}}, {}, true);
        // The copy switches the flag off itself, so a caller has to set it again for each table
        // that needs it.
        QVERIFY(!f.Engine->Descending);
        QCOMPARE(KeyMapRows(f.KeyMap), (QStringList{"partsnaklad 3→1", "partsnaklad 2→2", "partsnaklad 1→3"}));
        QCOMPARE(testdb::Rows(f.Dest, "SELECT name, kodnak1 FROM partsnaklad ORDER BY kod").size(), 3);
        // In the order of new keys the rows are c, b, a. The link of c to 1 fails because row 1 is
        // not copied yet, b has none, and the link of a to 3 becomes 1, the new key of c.
        QCOMPARE(AsInts(testdb::Column(f.Dest, "SELECT kodnak1 FROM partsnaklad ORDER BY kod")),
                 (QList<qint64>{Null, Null, 1}));
        QCOMPARE(f.Errors.Lines(), QStringList{"Ошибка: Не найдено значение поля kodnak1 равное 1 для таблицы "
                                               "partsnaklad в базе приемника (таблица partsnaklad)"});

        f.Copy("PartsNakladCon");
        // The first three pairs belong to the table before. The new ones run 1, 2, so this table
        // was read in ascending order.
        QCOMPARE(KeyMapRows(f.KeyMap).mid(3), (QStringList{"partsnakladcon 1→1", "partsnakladcon 2→2"}));
    }

    // Second pass: a self-link of 0 stays 0, NULL stays NULL, a forward or
    // backward reference gets the new key, one to a row that was not copied
    // becomes NULL with an error line; a self-link the source lacks gives a
    // work-log line for each row.
    void SecondPassRewritesSelfLinks_data() {
        testdb::AddKindColumn();
        QTest::addColumn<bool>("commitEachRow");
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            testdb::KindRow(kind, "single transaction") << false;
            testdb::KindRow(kind, "commit each row") << true;
        }
    }
    void SecondPassRewritesSelfLinks() {
        QFETCH(bool, commitEachRow);
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.NewEngine(commitEachRow);
        f.Both("CREATE TABLE partsgrup (" + f.AutoKey() + ", name VARCHAR(20), root INT)");
        // Pushes the new keys past 500, so a root left at its old value of 10 to 60 cannot be
        // mistaken for a rewritten one.
        f.Dest.Execute("INSERT INTO partsgrup (kod, name) VALUES (500, 'old')");
        // Each row is one case: 0, a backward link to a, a link to the missing 99, NULL, a forward
        // link to f, and a backward link to b.
        f.Source.Execute("INSERT INTO partsgrup VALUES (10, 'a', 0), (20, 'b', 10), (30, 'c', 99), "
                         "(40, 'd', NULL), (50, 'e', 60), (60, 'f', 20)");
        f.Copy("PartsGrup", {}, {"Root", "AbsentRoot"});

        const QList<QVariantList> rows = testdb::Rows(f.Dest, "SELECT kod, name, root FROM partsgrup ORDER BY kod");
        QCOMPARE(rows.size(), 6);
        QHash<QString, qint64> newKey;
        // Names survive the copy and keys do not, so the new key of each row is looked up by its
        // name.
        for (const QVariantList& row : rows) newKey[row[1].toString()] = row[0].toLongLong();
        QList<qint64> roots;
        for (const QVariantList& row : rows) roots.append(row[2].isNull() ? Null : row[2].toLongLong());
        // Rows a to f in order. The 99 of row c became NULL, and row e points at f although f was
        // written after it, which a single pass could not have settled.
        QCOMPARE(roots, (QList<qint64>{0, newKey["a"], Null, Null, newKey["f"], newKey["b"]}));
        QCOMPARE(f.Errors.Lines(),
                 QStringList{"Ошибка: Не найдено значение поля root равное 99 для таблицы partsgrup"});
        // Six rows, six lines: the missing self-link is noticed anew at each row and does not stop
        // the other self-link from being rewritten.
        QCOMPARE(f.LogTexts().count("@Внутреннее поле absentroot не найдено в источнике"), 6);
        QCOMPARE(f.LogTexts().last(), QString("Перенос данных таблицы завершен."));
        // Also holds in commit-each-row mode, so the second pass leaves no transaction open.
        QVERIFY(!f.Dest.InTransaction());
    }

    // The key map is never emptied by the engine: a pair left from an earlier
    // run wins over this run's, and the second pass then misses its row.
    void StaleKeyMapPairMisleadsTheSecondPass_data() { testdb::AddKindRows(); }
    void StaleKeyMapPairMisleadsTheSecondPass() {
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.Both("CREATE TABLE servicegrup (" + f.AutoKey() + ", name VARCHAR(20), root INT)");
        f.Source.Execute("INSERT INTO servicegrup VALUES (10, 'a', 0)");
        // Opened by the test because the copy would open it only later, and the stale pair has to
        // be in place first.
        f.KeyMap.Open();
        // Plays the part of a pair from an earlier run: source key 10 supposedly became 999, a key
        // the destination does not have.
        f.KeyMap.Append("servicegrup", 10, 999);
        f.Copy("ServiceGrup", {}, {"root"});
        // The message names 999, which shows that the lookup took the older pair although this
        // copy recorded one of its own for key 10.
        QCOMPARE(f.Errors.Lines(), QStringList{"Ошибка: Не удалось найти строку в приемнике со значением ключевого "
                                               "поля kod равное 999 для таблицы servicegrup"});
    }

    // A stale pair that names a row the destination held before the copy
    // (nothing emptied) sends the second pass to that row, which it rewrites.
    void StaleKeyMapPairNamingAnOlderRowRewritesIt_data() { testdb::AddKindRows(); }
    void StaleKeyMapPairNamingAnOlderRowRewritesIt() {
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.Both("CREATE TABLE servicegrup (" + f.AutoKey() + ", name VARCHAR(20), root INT)");
        f.Dest.Execute("INSERT INTO servicegrup (kod, name, root) VALUES (500, 'old', 0)");
        f.Source.Execute("INSERT INTO servicegrup VALUES (10, 'a', 10)");
        f.Engine->ClearBeforeCopy = false;
        f.KeyMap.Open();
        f.KeyMap.Append("servicegrup", 10, 500);
        f.Copy("ServiceGrup", {}, {"root"});
        QVERIFY(f.Errors.Lines().isEmpty());
        const QList<QVariantList> rows = testdb::Rows(f.Dest, "SELECT kod, name, root FROM servicegrup ORDER BY kod");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], (QVariantList{500, "old", 500}));
        QCOMPARE(rows[1][1].toString(), QString("a"));
        QCOMPARE(rows[1][2].toInt(), 10);
    }

    // Per-row mode: three timestamped lines per row, in order; the key
    // suffix only when the source has a kod that is not 0.
    void CommitEachRowLogsThreeLinesPerRow_data() {
        testdb::AddKindColumn();
        QTest::addColumn<QString>("sourceTable");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QStringList>("saveLines");
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            // The first row has key 0 and gets the plain line; the second has key 7 and gets ",
            // kod=7".
            testdb::KindRow(kind, "with kod")
                << "kod INT PRIMARY KEY, name VARCHAR(20)"
                << "(0, 'a'), (7, 'b')"
                << QStringList{"@Попытка записи строки приемника", "@Попытка записи строки приемника, kod=7"};
            // With no kod column in the source there is no key to show, so both lines are plain.
            testdb::KindRow(kind, "without kod")
                << "name VARCHAR(20)"
                << "('a'), ('b')"
                << QStringList{"@Попытка записи строки приемника", "@Попытка записи строки приемника"};
        }
    }
    void CommitEachRowLogsThreeLinesPerRow() {
        QFETCH(QString, sourceTable);
        QFETCH(QString, rows);
        QFETCH(QStringList, saveLines);
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.NewEngine(true);
        f.Source.Execute("CREATE TABLE repair (" + sourceTable + ")");
        f.Dest.Execute("CREATE TABLE repair (" + f.AutoKey() + ", name VARCHAR(20))");
        // Inserted without a column list, so each tuple has to match the columns its data row gave
        // for the source table.
        f.Source.Execute("INSERT INTO repair VALUES " + rows);
        f.Copy("Repair");
        // Eight lines: the start, three for each of the two rows, and the end. The order shows
        // that a row is finished before the next one is read.
        QCOMPARE(f.LogTexts(),
                 (QStringList{"Перенос данных таблицы repair", "@Считываем значение строки с порядковым номером 1",
                              saveLines[0], "@Строка приемника успешно записана",
                              "@Считываем значение строки с порядковым номером 2", saveLines[1],
                              "@Строка приемника успешно записана", "Перенос данных таблицы завершен."}));
        QVERIFY(!f.Dest.InTransaction());
        // Committed: another session sees the rows.
        db::TADOConnection other;
        // A second connection is needed because the writing one would see its own rows even
        // without a commit.
        other.SetConnectionString(f.Dest.ConnectionString());
        other.Open();
        QCOMPARE(testdb::Column(other, "SELECT name FROM repair ORDER BY kod"), (QVariantList{"a", "b"}));
    }

    // A cancel asked for while row 2 is in progress: row 2 is still written
    // (and committed in per-row mode), then the first pass stops: no second
    // pass, no end line, no open transaction. From then on CopyTable and
    // ClearTable do nothing.
    void CancelStopsAfterTheRowInProgress_data() {
        testdb::AddKindColumn();
        QTest::addColumn<bool>("commitEachRow");
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            testdb::KindRow(kind, "single transaction") << false;
            testdb::KindRow(kind, "commit each row") << true;
        }
    }
    void CancelStopsAfterTheRowInProgress() {
        QFETCH(bool, commitEachRow);
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.NewEngine(commitEachRow);
        f.Both("CREATE TABLE partsgrup (" + f.AutoKey() + ", name VARCHAR(20), root INT)");
        f.Both("CREATE TABLE parts (" + f.AutoKey() + ", name VARCHAR(20))");
        f.Source.Execute("INSERT INTO partsgrup VALUES (10, 'a', 0), (20, 'b', 10), (30, 'c', 20), (40, 'd', 30)");
        f.Source.Execute("INSERT INTO parts (name) VALUES ('p')");
        f.Dest.Execute("INSERT INTO parts (name) VALUES ('kept')");
        bool requested = false;
        int asked = 0;
        f.Engine->CancelRequested = [&] {
            ++asked;
            return requested;
        };
        // The request arrives while the engine lets events through on row 2.
        f.Engine->LetEventsThrough = [&] {
            if (f.Status.SimpleText() == "Экспорт таблицы partsgrup: 2 из 4") requested = true;
        };
        f.Copy("partsgrup", {}, {"root"});

        QVERIFY(f.Engine->Cancelled);
        QVERIFY(!f.Engine->Aborted);
        QCOMPARE(f.Engine->RowCounter(), 2);
        QCOMPARE(f.Status.Texts.last(), QString("Экспорт таблицы partsgrup: 2 из 4"));
        // Self-links still hold the source's keys: the second pass did not run.
        QCOMPARE(AsInts(testdb::Column(f.Dest, "SELECT root FROM partsgrup ORDER BY kod")), (QList<qint64>{0, 10}));
        QCOMPARE(f.LogTexts().filter("Перенос данных таблицы").last(), QString("Перенос данных таблицы partsgrup"));
        QVERIFY(!f.Dest.InTransaction());

        const int logLines = f.Log.Lines().size();
        f.Copy("parts");
        f.Engine->ClearTable();
        QCOMPARE(f.Log.Lines().size(), logLines);
        QCOMPARE(testdb::Column(f.Dest, "SELECT name FROM parts"), QVariantList{"kept"});
        QVERIFY(asked >= 3);
    }

    // The flag set by the caller stops the engine the same way.
    void CancelledEngineCopiesAndClearsNothing_data() { testdb::AddKindRows(); }
    void CancelledEngineCopiesAndClearsNothing() {
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.Both("CREATE TABLE parent (" + f.AutoKey() + ", name VARCHAR(20))");
        f.Source.Execute("INSERT INTO parent (name) VALUES ('a')");
        f.Dest.Execute("INSERT INTO parent (name) VALUES ('kept')");
        // Set directly, without a CancelRequested callback, as a caller would do between two
        // tables.
        f.Engine->Cancelled = true;
        f.Copy("parent");
        // Contrast with Aborted, where the same call empties the table: once Cancelled is set, the
        // clearing is skipped too.
        f.Engine->ClearTable();
        QVERIFY(f.Log.Lines().isEmpty());
        QVERIFY(f.Status.Texts.isEmpty());
        QCOMPARE(testdb::Column(f.Dest, "SELECT name FROM parent"), QVariantList{"kept"});
    }

    // Without a caller's transaction or CommitEachRow the engine begins none.
    void SingleTransactionModeLeavesTransactionsToTheCaller_data() { testdb::AddKindRows(); }
    void SingleTransactionModeLeavesTransactionsToTheCaller() {
        QUARNEL_FIXTURE(f, "tst_ttableexport");
        f.Both("CREATE TABLE master (" + f.AutoKey() + ", name VARCHAR(20))");
        f.Source.Execute("INSERT INTO master (name) VALUES ('a')");
        // The test plays the caller here and opens the transaction that the copy then runs in.
        f.Dest.BeginTrans();
        f.Copy("master");
        // Still open after the copy, so the engine did not commit what it had not begun.
        QVERIFY(f.Dest.InTransaction());
        f.Dest.RollbackTrans();
        // The rollback takes the copied row away, which it could not do if the engine had
        // committed along the way.
        QVERIFY(testdb::Column(f.Dest, "SELECT name FROM master").isEmpty());
        // After a rollback the pair points to a row that no longer exists, so a caller that starts
        // over has to empty the map itself.
        QCOMPARE(f.KeyMap.RecordCount(), 1);  // the key map is no part of the transaction
    }
};

// Runs with a QCoreApplication and no GUI, which is enough for the posted events that the probe
// relies on.
QTEST_GUILESS_MAIN(tst_TTableExport)
#include "tst_TTableExport.moc"
