// The check after a transfer: against real runs of the session, copies
// broken on purpose, and database shapes that only some databases have.

#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TColumnDefaults.h"
#include "TSessionRun.h"
#include "TTestCopier.h"
#include "TTransferCheck.h"
#include "TTransferSession.h"
#include "TVostrelDatabase.h"
#include "TestDatabases.h"
#include "TestQueries.h"
#include "procAdmin.h"

#include <QTemporaryDir>
#include <QtTest>
#include <clocale>
#include <limits>
#include <optional>

using testdb::TVostrelDatabase;
using testdb::TVostrelShape;
using testtools::TCopyFault;

// Qt Test stores the values of a data row by their meta-type, so addColumn and QFETCH of a
// TCopyFault need this declaration. It stands at global scope because the macro specializes a
// template of Qt's own and does not work inside the namespace below.
Q_DECLARE_METATYPE(testtools::TCopyFault)

namespace {

// The reference points into the result passed in, so callers keep that result in a named variable
// for as long as they use the table. Names match with exact letter case: "Basa" is found, "basa"
// is not. A name that is absent ends the whole test program through qFatal, which is why no return
// follows it.
const TTableCheck& TableOf(const TTransferCheckResult& result, const QString& table) {
    for (const TTableCheck& check : result.Tables)
        if (check.Table == table) return check;
    qFatal("no table %s in the result", qPrintable(table));
}

// One line for each table that did not pass, so the size of the list counts failing tables and the
// joined list is the message of a failed test.
QStringList Failing(const TTransferCheckResult& result) {
    QStringList tables;
    for (const TTableCheck& check : result.Tables)
        if (!check.Passed()) tables << check.Table + ": " + check.FirstDifference;
    return tables;
}

// One version gives both the schema of the two databases and the SourceVersion of the settings, so
// the run and the check look for just the tables that exist.
const QString ShapeVersion = vostrel::NewestVersion;

// Rows every shape starts from: repair rows inserted out of key order, an
// order of basa linking to one of them with an empty text, and PartsNaklad
// rows linking to each other both ways, which only the descending read
// resolves in part.
const QStringList BaseRows = {
    "insert into repair (kod, name, Price) values (3, 'Пайка', 800), (1, 'Замена экрана', 1500), (2, 'Чистка', 300)",
    "insert into basa (kod, Number, ClientName, KodRepair) values (1, 'A-1', '', 2)",
    "insert into partsnaklad (kod, Number, kodnak1, kodnak2) values (1, 'N1', 3, NULL), (2, 'N2', 1, NULL), "
    "(3, 'N3', NULL, 2)",
};

// A source and a destination of one kind, both of our empty schema, and the
// real session between them.
struct TShapeRun {
    // Makes both databases, opens them and fills them, but does not start the run: tests call
    // transfer.Run themselves. Without destKind the destination is of the same kind as the source;
    // a test that crosses from a SQLite file to a server passes it.
    TShapeRun(testdb::TBackendKind kind, const QString& name, const QStringList& sourceSql, const QStringList& destSql,
              std::optional<testdb::TBackendKind> destKind = std::nullopt) {
        const TVostrelShape empty = TVostrelShape::Empty(ShapeVersion);
        source.SetConnectionString(TVostrelDatabase::Make(kind, name + "_src", folder, empty));
        dest.SetConnectionString(TVostrelDatabase::Make(destKind.value_or(kind), name + "_dst", folder, empty));
        source.Open();
        dest.Open();
        // The statements of the shape go before BaseRows, so they may drop and rebuild a table
        // while it is empty, and the common rows then land in the new table. Rows a shape inserts
        // itself must avoid the keys BaseRows takes: 1 to 3 in repair and partsnaklad, 1 in basa.
        for (const QString& sql : sourceSql + BaseRows) source.Execute(sql);
        // A row the run has to clear. The expected counts later, such as 3 rows in the source and
        // 2 in the destination after one deletion, hold only when this one is gone. It goes in
        // before destSql, so an added column with a default also meets a table that has a row.
        dest.Execute("insert into repair (name) values ('было в приемнике')");
        for (const QString& sql : destSql) dest.Execute(sql);
        settings.SourceVersion = VersionToNumber(ShapeVersion);
    }

    // The key map belongs to transfer and is filled by its run, so this makes sense only after
    // transfer.Run. A copy made by other means, such as CopyWithFault, leaves no keys there and is
    // checked in read order.
    TTransferCheckResult CheckWithRunKeys() { return CheckTransfer(source, dest, settings, &transfer.KeyMap()); }
    TTransferCheckResult CheckInReadOrder() { return CheckTransfer(source, dest, settings, nullptr); }

    // Declared first, so it is destroyed last: the connections close before the folder with their
    // SQLite files is removed.
    QTemporaryDir folder;
    db::TADOConnection source;
    db::TADOConnection dest;
    TTransferSettings settings;
    // Holds on to the two connections, so it has to stand below them in the declaration order.
    TSessionRun transfer{source, dest};
};

// Turns a dotted version into the number the gates compare: "1.139.0" becomes 1013900 and
// "1.129.0" becomes 1012900, as the tests below expect. The other settings keep their defaults.
TTransferSettings SettingsAt(const QString& version) {
    TTransferSettings settings;
    settings.SourceVersion = VersionToNumber(version);
    return settings;
}

// A correct copy: the real session, which must complete without a message.
std::function<void(db::TADOConnection&, db::TADOConnection&)> RealRun(const TTransferSettings& settings) {
    // The settings are captured by value because the lambda is called after RealRun has returned.
    // A failing QCOMPARE or QVERIFY2 returns from the lambda alone, and the caller goes on, so
    // each test that uses it asks QTest::currentTestFailed() afterwards. The session and its key
    // map end with the lambda.
    return [settings](db::TADOConnection& source, db::TADOConnection& dest) {
        TSessionRun run(source, dest);
        QCOMPARE(run.Run(settings), TTransferOutcome::Completed);
        QVERIFY2(run.Messages.isEmpty(), qPrintable(run.Messages.join("\n")));
    };
}

// The counter lasts for the whole program, so each call gives a fresh name: shape1, shape2 and so
// on, to which TShapeRun adds _src and _dst. Data rows and tests thus do not meet in one database,
// which matters on a server, where there is no folder per run to keep them apart.
QString ShapeDatabaseName() {
    static int made = 0;
    return QString("tst_ttransfercheck_shape%1").arg(++made);
}

// Picks the statements for a shape that the two databases have to be brought to by different SQL.
QStringList Dialect(testdb::TBackendKind kind, const QStringList& sqlite, const QStringList& mariadb) {
    return kind == testdb::TBackendKind::MariaDb ? mariadb : sqlite;
}

}  // namespace

// The tests go one way: build a source and a destination, copy, perhaps change the destination,
// then ask CheckTransfer and look at its result. CopyAndCheck does this with the large generated
// shop, and TShapeRun with a few rows written by hand, where a test needs the run's keys, a
// special table or exact values.
class tst_TTransferCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void acceptsACorrectCopy_data();
    void acceptsACorrectCopy();
    void catchesACopyThatBreaksARule_data();
    void catchesACopyThatBreaksARule();
    void catchesAChangedDestination_data();
    void catchesAChangedDestination();
    void skipsTablesOfNewerVersions();
    void shapesPassTheCheck_data();
    void shapesPassTheCheck();
    void realDifferencesFailTheCheck_data();
    void realDifferencesFailTheCheck();
    void acceptsACopyFromAServerIntoAFile();
    void failingStatementMeansNoVerdict();
    void textsAndBlobsSurviveByteForByte();
    void textNotInUtf8IsRefusedByName_data();
    void textNotInUtf8IsRefusedByName();
    void decimalsReadInTheUsersLocaleFailTheCheck_data();
    void decimalsReadInTheUsersLocaleFailTheCheck();
    void textsReplacedOnTheWayFailTheCheck();
    void infinitiesMeetOnlyThemselves_data();
    void infinitiesMeetOnlyThemselves();
    void catalogueDefaultsAsLiterals_data();
    void catalogueDefaultsAsLiterals();

private:
    using TCopy = std::function<void(db::TADOConnection& source, db::TADOConnection& dest)>;
    // The shop copied by `copy` into a new database of `kind` that already
    // holds other rows, changed by `breakIt`, then checked as `settings` say.
    TTransferCheckResult CopyAndCheck(testdb::TBackendKind kind, bool foreignKeys, const TTransferSettings& settings,
                                      const TCopy& copy, const std::function<void(db::TADOConnection&)>& breakIt = {});

    // Holds the SQLite files for as long as the test object lives. Connections are local to each
    // test and are closed well before the folder is removed.
    QTemporaryDir dir_;
    QString shop_;  // the source: 3,000 generated rows with every kind of odd value
};

// Qt Test calls this once, before the other slots. Only the connection string is kept; each
// CopyAndCheck opens its own connection to the same database. A copy must therefore leave its
// source unchanged, or later tests start from other rows, and breakIt is handed the destination
// alone.
void tst_TTransferCheck::initTestCase() {
    shop_ = TVostrelDatabase::Make(testdb::TBackendKind::Sqlite, "shop", dir_,
                                   TVostrelShape::Generated(3000, 21, "1.139.0"));
}

// The check pairs rows in read order here, since a run inside `copy` has ended and taken its key
// map along, and a copy broken on purpose has none. The settings must be those the copy was made
// with, or the check would expect other tables than the ones copied.
TTransferCheckResult tst_TTransferCheck::CopyAndCheck(testdb::TBackendKind kind, bool foreignKeys,
                                                      const TTransferSettings& settings, const TCopy& copy,
                                                      const std::function<void(db::TADOConnection&)>& breakIt) {
    const QString destName = kind == testdb::TBackendKind::MariaDb ? "tst_ttransfercheck_dst" : "dst";
    db::TADOConnection source, dest;
    source.SetConnectionString(shop_);
    // Fewer rows than the shop and generated with another number, so what was in the destination
    // before differs from what the copy brings, and a table that was not cleared shows up.
    TVostrelShape shape = TVostrelShape::Generated(1500, 22, "1.139.0");
    shape.ForeignKeys = foreignKeys;
    dest.SetConnectionString(TVostrelDatabase::Make(kind, destName, dir_, shape));
    source.Open();
    dest.Open();
    // Without the server's constraints the case would be the plain one.
    if (foreignKeys && testdb::Number(dest, "select count(*) from information_schema.REFERENTIAL_CONSTRAINTS"
                                            " where CONSTRAINT_SCHEMA = database()") == 0)
        QTest::qFail("the destination holds no foreign key", __FILE__, __LINE__);
    copy(source, dest);
    if (breakIt) breakIt(dest);
    return CheckTransfer(source, dest, settings, nullptr);
}

void tst_TTransferCheck::acceptsACorrectCopy_data() {
    // The kind is the first column and KindRow fills it, so the values streamed after a KindRow
    // start with the second column.
    testdb::AddKindColumn();
    QTest::addColumn<bool>("foreignKeys");
    QTest::addColumn<bool>("onlyReference");
    QTest::addColumn<bool>("tableLog");
    using testdb::TBackendKind;
    testdb::KindRow(TBackendKind::Sqlite) << false << false << false;
    testdb::KindRow(TBackendKind::Sqlite, "with the work journal") << false << false << true;
    testdb::KindRow(TBackendKind::Sqlite, "only reference tables") << false << true << false;
    testdb::KindRow(TBackendKind::MariaDb) << false << false << true;
    testdb::KindRow(TBackendKind::MariaDb, "with foreign keys") << true << false << false;
}

void tst_TTransferCheck::acceptsACorrectCopy() {
    QUARNEL_FETCH_KIND();
    QFETCH(bool, foreignKeys);
    QFETCH(bool, onlyReference);
    QFETCH(bool, tableLog);
    TTransferSettings settings = SettingsAt("1.139.0");
    settings.OnlyReferenceTables = onlyReference;
    settings.CopyWorkJournal = tableLog;
    const TTransferCheckResult result = CopyAndCheck(kind, foreignKeys, settings, RealRun(settings));
    // The macros in the copy left only the lambda. Without this return the test would go on to
    // judge the result of an unfinished copy and report a second, misleading failure.
    if (QTest::currentTestFailed()) return;
    QVERIFY2(result.Passed(), qPrintable(Failing(result).join("\n")));
    QCOMPARE(result.SourceVersion, 1013900);
    // The count is the same in each data row, also with only the reference tables copied, so
    // tables that are skipped or emptied are listed too. The cast is there because QCOMPARE wants
    // both sides of one type.
    QCOMPARE(result.Tables.size(), size_t(52));

    const TTableCheck& basa = TableOf(result, "Basa");
    const TTableCheck& journal = TableOf(result, "TableLog");
    if (onlyReference) {
        QCOMPARE(basa.State, TTableCheckState::Skipped);
        QCOMPARE(journal.State, TTableCheckState::Skipped);
    } else {
        QCOMPARE(basa.State, TTableCheckState::Compared);
        // Keeps the next comparison from passing on an empty table, where 0 matches of 0 rows
        // would be equal as well.
        QVERIFY(basa.SourceRows > 300);
        QCOMPARE(basa.Matches, basa.SourceRows);
        // Without the work journal its table is not left alone but emptied: the check reports
        // Emptied and no rows in the destination. With it the table is compared like the others
        // and has as many rows as the source.
        QCOMPARE(journal.State, tableLog ? TTableCheckState::Compared : TTableCheckState::Emptied);
        QCOMPARE(journal.DestRows, tableLog ? journal.SourceRows : 0);
    }
    const TTableCheck& client = TableOf(result, "Client");
    QCOMPARE(client.Matches, client.SourceRows);
    QCOMPARE(client.DestRows, client.SourceRows);
}

void tst_TTransferCheck::catchesACopyThatBreaksARule_data() {
    QTest::addColumn<TCopyFault>("fault");
    QTest::addColumn<QString>("table");
    // A fragment of the check's Russian message, looked up with contains. A change of wording in
    // the check breaks these rows, and a fragment that is too short would accept the wrong
    // difference.
    QTest::addColumn<QString>("difference");
    QTest::newRow("0 in a link kept") << TCopyFault::KeepZeroLinks << "Kassa"
                                      << "ожидается NULL, в приемнике 0";
    // The opposite of the row above. Most links turn a 0 into NULL, but basa has fields where 0 is
    // a value of its own and has to arrive as 0, so a copy that clears it is wrong too.
    QTest::newRow("basa's legitimate 0 made NULL") << TCopyFault::NullZeroExceptions << "Basa"
                                                   << "ожидается 0, в приемнике NULL";
    QTest::newRow("basa's empty texts kept") << TCopyFault::KeepEmptyStrings << "Basa"
                                             << "ожидается NULL, в приемнике \"\"";
    // The fragment ends after NULL because the value that was kept may be day 0 or a negative
    // number.
    QTest::newRow("day 0 and negative DataGotovPre kept") << TCopyFault::KeepZeroDates << "Basa"
                                                          << "поле DataGotovPre: ожидается NULL";
    // Reading in the other order leaves other links unresolved. The fragment asks only that some
    // field differs, not a particular one.
    QTest::newRow("PartsNaklad read ascending") << TCopyFault::AscendingPartsNaklad << "PartsNaklad"
                                                << "поле";
    QTest::newRow("no second pass") << TCopyFault::SkipSelfLinkPass << "ClientGrup"
                                    << "поле root";
}

void tst_TTransferCheck::catchesACopyThatBreaksARule() {
    QFETCH(TCopyFault, fault);
    QFETCH(QString, table);
    QFETCH(QString, difference);
    const TTransferCheckResult result = CopyAndCheck(testdb::TBackendKind::Sqlite, false, SettingsAt("1.139.0"),
                                                     [&](db::TADOConnection& source, db::TADOConnection& dest) {
                                                         CopyWithFault(source, dest, VersionToNumber("1.139.0"), fault);
                                                     });
    if (QTest::currentTestFailed()) return;
    QVERIFY(!result.Passed());
    const TTableCheck& check = TableOf(result, table);
    QVERIFY2(check.FirstDifference.contains(difference), qPrintable(check.FirstDifference));
    // A wrong value must cost at least one match. The test does not ask for a single failing
    // table, as the next one does, because a rule broken in the copier may show in several tables
    // at once.
    QVERIFY(check.Matches < check.DestRows);
}

void tst_TTransferCheck::catchesAChangedDestination_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("sql");  // %1: a key of the table in the destination, %2: another one
    QTest::addColumn<QString>("difference");
    QTest::newRow("changed value") << "Client"
                                   << "update client set name = 'Другое имя' where kod = %1"
                                   << "поле name: ожидается";
    QTest::newRow("missing row") << "Kassa"
                                 << "delete from kassa where kod = %1"
                                 << "строк в источнике";
    QTest::newRow("extra row") << "Repair"
                               << "insert into repair (name) values ('Лишний')"
                               << "строк в источнике";
    // %2 is the link the row holds now. Leaving it out of the search makes the new link differ for
    // certain: if the row already points to the highest key of parts, the next lower one is taken.
    QTest::newRow("wrong link") << "BasaParts"
                                << "update basaparts set KodParts = (select max(kod) from parts where kod <> %2) "
                                   "where kod = %1"
                                << "поле KodParts";
    QTest::newRow("link that should be NULL") << "BasaParts"
                                              << "update basaparts set KodBasa = %1 where KodBasa is null"
                                              << "поле KodBasa: ожидается NULL";
    // In this table a root of 0 is kept as 0 and not turned into NULL, so the check expects 0
    // where the statement puts a key.
    QTest::newRow("self-link") << "PartsGrup"
                               << "update partsgrup set root = %1 where root = 0"
                               << "поле root: ожидается 0";
}

void tst_TTransferCheck::catchesAChangedDestination() {
    QFETCH(QString, table);
    QFETCH(QString, sql);
    QFETCH(QString, difference);
    const TTransferSettings settings = SettingsAt("1.139.0");
    const TTransferCheckResult result =
        CopyAndCheck(testdb::TBackendKind::Sqlite, false, settings, RealRun(settings), [&](db::TADOConnection& dest) {
            const QString lower = table.toLower();
            // Takes the second lowest key: of 4, 5 and 9 it gives 5. The table needs at least two
            // rows, since otherwise the key is NULL, its text is empty and the statement is no
            // longer valid SQL.
            const QVariant key = testdb::Value(dest, "select min(kod) from " + lower +
                                                         " where kod > (select min(kod) from " + lower + ")");
            // Read for each data row though only "wrong link" uses it. For another table the key
            // may find no row here, and the 0 put in its place keeps the text a valid number.
            // Replacing by hand rather than with arg suits statements that hold no %2.
            const QVariant other = testdb::Value(dest, "select KodParts from basaparts where kod = " + key.toString());
            dest.Execute(
                QString(sql).replace("%1", key.toString()).replace("%2", other.isNull() ? "0" : other.toString()));
        });
    if (QTest::currentTestFailed()) return;
    // Exactly one table may fail, so a single change must not spread to tables that link to the
    // changed one.
    QCOMPARE(Failing(result).size(), 1);
    const TTableCheck& check = TableOf(result, table);
    QVERIFY2(check.FirstDifference.contains(difference), qPrintable(check.FirstDifference));
}

// A source of 1.129.0 has none of the newer tables; its copy checks at that version.
void tst_TTransferCheck::skipsTablesOfNewerVersions() {
    db::TADOConnection source, dest;
    const testdb::TBackendKind sqlite = testdb::TBackendKind::Sqlite;
    source.SetConnectionString(
        TVostrelDatabase::Make(sqlite, "old", dir_, TVostrelShape::Generated(1000, 23, "1.129.0")));
    dest.SetConnectionString(TVostrelDatabase::Make(sqlite, "olddst", dir_, TVostrelShape::Empty("1.129.0")));
    source.Open();
    dest.Open();
    TTransferSettings settings;
    // The version is read from the source itself, so the result's 1012900 below also confirms that
    // the generated database reports the version it was made for.
    settings.SourceVersion = VersionToNumber(ReadDatabaseVersion(&source));
    RealRun(settings)(source, dest);
    if (QTest::currentTestFailed()) return;
    const TTransferCheckResult result = CheckTransfer(source, dest, settings, nullptr);
    QVERIFY2(result.Passed(), qPrintable(Failing(result).join("\n")));
    QCOMPARE(result.SourceVersion, 1012900);
    // Skipped tables still have an entry in the result. If one were left out, TableOf would end
    // the program.
    for (const char* table : {"ClientCategory", "SpPoint", "SpAppearance", "SpKassaPayForm", "SpValueDopPrava"})
        QCOMPARE(TableOf(result, table).State, TTableCheckState::Skipped);
    QCOMPARE(TableOf(result, "Kassa").State, TTableCheckState::Compared);

    // Checked as if the newer gates held, the tables are missing on both sides.
    TTransferSettings newer;
    // With 1013900 the check reads tables that neither database has. It must throw, since two
    // missing tables are neither equal nor different.
    newer.SourceVersion = 1013900;
    QVERIFY_THROWS_EXCEPTION(db::EDatabaseError, CheckTransfer(source, dest, newer, nullptr));
}

void tst_TTransferCheck::shapesPassTheCheck_data() {
    testdb::AddKindColumn();
    QTest::addColumn<QStringList>("sourceSql");
    QTest::addColumn<QStringList>("destSql");
    QTest::addColumn<QString>("table");   // where the shape is
    QTest::addColumn<QString>("notice");  // what the check says it left out there
    for (testdb::TBackendKind kind : testdb::BackendKinds()) {
        testdb::KindRow(kind, "column only in the source")
            << QStringList{"alter table repair add column Extra varchar(20) default 'x'"} << QStringList{} << "Repair"
            << "столбец Extra есть только в источнике";
        // Columns the copy does not fill are held to their default: 'нет' for Extra, an empty text
        // for Remark, and NULL for Checked, which has none. Such defaults can be worked out, so no
        // notice is expected.
        testdb::KindRow(kind, "column only in the destination")
            << QStringList{}
            << QStringList{"alter table repair add column Extra varchar(20) default 'нет'",
                           "alter table basa add column Remark varchar(20) default ''",
                           "alter table basa add column Checked integer"}
            << "Basa"
            << "";
        // SQLite refuses to add a column whose default is current_timestamp to an existing table,
        // so there the table is rebuilt. The check cannot tell what such a default gave when the
        // row was written, so it passes the column by and says so in a notice.
        testdb::KindRow(kind, "column only in the destination, its default no literal")
            << QStringList{}
            << Dialect(kind,
                       {"drop table repair",
                        "create table repair (kod integer primary key autoincrement, name varchar(100), "
                        "Price decimal(12,2), Added varchar(30) default current_timestamp)"},
                       {"alter table repair add column Added timestamp default current_timestamp"})
            << "Repair"
            << "столбец Added есть только в приемнике; его значение по умолчанию";
        // Both databases treat column names alike in any letter case, so SQL still works with KOD
        // for kod, while code that compares the names as strings must allow for it. BaseRows then
        // fills the rebuilt table by the lower-case names.
        testdb::KindRow(kind, "names differing in letter case")
            << Dialect(kind,
                       {"drop table repair",
                        "create table repair (KOD integer primary key autoincrement, NAME varchar(100), "
                        "PRICE decimal(12,2))"},
                       {"drop table repair",
                        "create table repair (KOD int auto_increment primary key, NAME varchar(100), "
                        "PRICE decimal(12,2))"})
            << QStringList{} << "Repair"
            << "";
        // Two of the three rows are equal, so neither a key nor the text tells them apart, and
        // still each source row has to find its match.
        testdb::KindRow(kind, "source table without kod")
            << QStringList{"drop table sppolomka", "create table sppolomka (name varchar(255))",
                           "insert into sppolomka (name) values ('Не включается'), ('Разбит экран'), "
                           "('Не включается')"}
            << QStringList{} << "SpPolomka"
            << "в источнике нет столбца kod";
        // The run cannot rewrite the self-links without a source key: they keep the source's values.
        testdb::KindRow(kind, "self-links of a source table without kod")
            << QStringList{"drop table servicegrup", "create table servicegrup (name varchar(100), root int)",
                           "insert into servicegrup (name, root) values ('Ремонт', 53), ('Пайка', 37), "
                           "('Чистка', 38), ('Прошивка', 0), ('Диагностика', NULL), ('Пайка', 37)"}
            << QStringList{} << "ServiceGrup"
            << "в источнике нет столбца kod";
        // An unordered read must give the rows as inserted: 3, 1, 2. In SQLite only "integer
        // primary key" is the row's own number, so with "int" the key is a separate index and the
        // table stays in insertion order. MyISAM also keeps that order, whereas InnoDB stores rows
        // by primary key.
        testdb::KindRow(kind, "natural order is not key order")
            << Dialect(kind,
                       {"drop table repair", "create table repair (kod int primary key, name varchar(100), "
                                             "Price decimal(12,2))"},
                       {"alter table repair engine = MyISAM"})
            << QStringList{} << "Repair"
            << "";
        // The smallest and the largest finite double, and one that needs 17 significant digits:
        // 0.30000000000000004 written with fewer becomes 0.3. A copy or a check that goes through
        // a shorter text loses them.
        testdb::KindRow(kind, "doubles from the smallest to the largest")
            << QStringList{"insert into parts (kod, name, Quantity) values (1, 'a', 5e-324), "
                           "(2, 'b', 1.7976931348623157e308), (3, 'c', 0.30000000000000004), (4, 'd', -2.5e-300)"}
            << QStringList{} << "Parts"
            << "";
        // Read from the highest key down, a link resolves only when it points to a row already
        // copied. Of these three only kod 4, which links to 5, finds its target through kodnak1; 5
        // points down to 4, and 6 to itself.
        testdb::KindRow(kind, "the descending step")
            << QStringList{"insert into partsnaklad (kod, Number, kodnak1, kodnak2) values "
                           "(5, 'N5', 4, 1), (4, 'N4', 5, NULL), (6, 'N6', 6, 2)"}
            << QStringList{} << "PartsNaklad"
            << "";
    }
}

// Each shape copies correctly, and the check says so whether it pairs the
// rows by the run's keys or, as vostrel-db compare does, in read order.
void tst_TTransferCheck::shapesPassTheCheck() {
    QUARNEL_FETCH_KIND();
    QFETCH(QStringList, sourceSql);
    QFETCH(QStringList, destSql);
    QFETCH(QString, table);
    QFETCH(QString, notice);
    TShapeRun run(kind, ShapeDatabaseName(), sourceSql, destSql);
    // Confirms that the shape is real: an unordered read has to start with kod 3. If the database
    // returned rows by key, the case would pass without testing anything. The name is compared at
    // its end because a data row's tag also carries the kind.
    if (QString(QTest::currentDataTag()).endsWith("natural order is not key order"))
        QCOMPARE(testdb::Rows(run.source, "select * from repair").first().first().toInt(), 3);
    QCOMPARE(run.transfer.Run(run.settings), TTransferOutcome::Completed);
    QVERIFY2(run.transfer.Messages.isEmpty(), qPrintable(run.transfer.Messages.join("\n")));

    // Both checks are made before the loop starts, and the list keeps their results alive while
    // the body holds references into them.
    for (const TTransferCheckResult& result : {run.CheckWithRunKeys(), run.CheckInReadOrder()}) {
        QVERIFY2(result.Passed(), qPrintable(Failing(result).join("\n")));
        const TTableCheck& check = TableOf(result, table);
        QCOMPARE(check.State, TTableCheckState::Compared);
        QVERIFY(check.SourceRows > 0);
        QCOMPARE(check.Matches, check.SourceRows);
        // An empty notice in the data row means that the check must have left nothing out, not
        // that notices are ignored.
        if (notice.isEmpty()) {
            QVERIFY2(check.Notices.isEmpty(), qPrintable(check.Notices.join("; ")));
        } else {
            QVERIFY2(check.Notices.join("; ").contains(notice), qPrintable(check.Notices.join("; ")));
        }
    }
    // What the rows hold after the run, read independently of the check.
    if (table == "Basa") {
        const QVariantList basa = testdb::Rows(run.dest, "select Remark, Checked, ClientName from basa").first();
        QCOMPARE(basa[0].toString(), QString(""));  // the default: the string rule sees only copied fields
        QVERIFY(basa[1].isNull());
        QVERIFY(basa[2].isNull());  // the copied empty text is cleared
    }
    if (table == "ServiceGrup") {
        const QVariantList roots = testdb::Column(run.dest, "select root from servicegrup order by name, root");
        // By name the rows come as Диагностика NULL, Пайка 37 twice, Прошивка 0, Ремонт 53 and
        // Чистка 38. These are the source's own numbers, unchanged.
        QCOMPARE(roots, (QVariantList{QVariant(), 37, 37, 0, 53, 38}));
    }
    if (table == "PartsNaklad") {
        // kod 6 links to itself and kod 5 to kod 4, copied later: neither resolves.
        const QList<QVariantList> links =
            testdb::Rows(run.dest, "select Number, kodnak1 from partsnaklad order by Number");
        // Three rows from BaseRows and three from the shape. Ordered by Number, index 0 is N1, 4
        // is N5 and 5 is N6.
        QCOMPARE(links.size(), 6);
        QVERIFY(!links[0][1].isNull());  // N1 -> N3, copied before it
        QVERIFY(links[4][1].isNull());
        QVERIFY(links[5][1].isNull());
    }
}

// Rows are looked up by name and not by kod, because the run may give them other keys in the
// destination than they had in the source.
void tst_TTransferCheck::realDifferencesFailTheCheck_data() {
    testdb::AddKindColumn();
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("difference");
    for (testdb::TBackendKind kind : testdb::BackendKinds()) {
        testdb::KindRow(kind, "changed value")
            << QStringList{"update repair set name = 'Другое' where name = 'Чистка'"} << "Repair"
            << "поле name";
        testdb::KindRow(kind, "missing row") << QStringList{"delete from repair where name = 'Пайка'"} << "Repair"
                                             << "строк в источнике 3, в приемнике 2";
        testdb::KindRow(kind, "link to the wrong row")
            << QStringList{"update basa set KodRepair = " +
                           QString(kind == testdb::TBackendKind::MariaDb
                                       ? "(select kod from (select kod from repair where name = 'Пайка') t)"
                                       : "(select kod from repair where name = 'Пайка')")}
            << "Basa"
            << "поле KodRepair";
        // The message shows 800 and not 800.00: the values are compared in one form without
        // trailing zeros, yet a difference of 0.01 still counts.
        testdb::KindRow(kind, "decimal off by a cent")
            << QStringList{"update repair set Price = 800.01 where name = 'Пайка'"} << "Repair"
            << "поле Price: ожидается 800, в приемнике 800.01";
        // The added row equals one that is there already, so only the number of rows can give it
        // away.
        testdb::KindRow(kind, "extra destination row")
            << QStringList{"insert into repair (name, Price) values ('Пайка', 800)"} << "Repair"
            << "строк в источнике 3, в приемнике 4";
        // The destination's own column is found when it holds other than its default.
        testdb::KindRow(kind, "destination-only column off its default")
            << QStringList{"alter table repair add column Extra varchar(20) default 'нет'",
                           "update repair set Extra = 'да' where name = 'Пайка'"}
            << "Repair"
            << "поле Extra: ожидается \"нет\", в приемнике \"да\"";
    }
}

// A destination changed after a correct run fails the check in exactly the
// table changed, by either pairing.
void tst_TTransferCheck::realDifferencesFailTheCheck() {
    QUARNEL_FETCH_KIND();
    QFETCH(QStringList, sql);
    QFETCH(QString, table);
    QFETCH(QString, difference);
    TShapeRun run(kind, ShapeDatabaseName(), {}, {});
    QCOMPARE(run.transfer.Run(run.settings), TTransferOutcome::Completed);
    // The copy must pass before it is changed, so that the failure below can come from nothing but
    // the statements.
    QVERIFY2(run.CheckWithRunKeys().Passed(), qPrintable(Failing(run.CheckWithRunKeys()).join("\n")));
    for (const QString& statement : sql) run.dest.Execute(statement);

    for (const TTransferCheckResult& result : {run.CheckWithRunKeys(), run.CheckInReadOrder()}) {
        QCOMPARE(Failing(result).size(), 1);
        const TTableCheck& check = TableOf(result, table);
        QVERIFY2(check.FirstDifference.contains(difference), qPrintable(check.FirstDifference));
        QCOMPARE(result.Mismatches(), 1);
    }
}

// The server's texts of decimals, doubles, dates and booleans and SQLite's
// stored values meet in one form.
void tst_TTransferCheck::acceptsACopyFromAServerIntoAFile() {
    if (!testdb::RequireKind(testdb::TBackendKind::MariaDb)) return;
    db::TADOConnection source, dest;
    source.SetConnectionString(TVostrelDatabase::Make(testdb::TBackendKind::MariaDb, "tst_ttransfercheck_server",
                                                      TVostrelShape::Generated(1500, 24, "1.139.0")));
    dest.SetConnectionString(
        TVostrelDatabase::Make(testdb::TBackendKind::Sqlite, "fromserver", dir_, TVostrelShape::Empty("1.139.0")));
    source.Open();
    dest.Open();
    const TTransferSettings settings = SettingsAt("1.139.0");
    // The session is run here and not through RealRun because its key map is needed afterwards for
    // the first of the two checks.
    TSessionRun run(source, dest);
    QCOMPARE(run.Run(settings), TTransferOutcome::Completed);
    for (const TTransferCheckResult& result :
         {CheckTransfer(source, dest, settings, &run.KeyMap()), CheckTransfer(source, dest, settings, nullptr)}) {
        QVERIFY2(result.Passed(), qPrintable(Failing(result).join("\n")));
        QVERIFY(TableOf(result, "Basa").Matches > 100);
    }
}

// A statement of the check that fails gives no verdict at all. Here the
// destination's work journal is a view that reads while the run empties it
// and fails once BasaParts, copied later, has a row.
void tst_TTransferCheck::failingStatementMeansNoVerdict() {
    // SQLite cannot delete from a view without an instead-of trigger, so the trigger lets the
    // run's delete succeed while the row in tablelog_rows stays. While basaparts is empty the
    // view's condition is true. The source's one basaparts row makes the count 1 once it is
    // copied, and the second half is then worked out for the row that stayed. Adding kod - kod
    // changes nothing in the value but ties it to the row, so it is not computed ahead as a
    // constant.
    TShapeRun run(testdb::TBackendKind::Sqlite, "unreadable", {"insert into basaparts (kod, KodBasa) values (1, 1)"},
                  {"drop table tablelog", "create table tablelog_rows (kod integer, KodBasa integer)",
                   "insert into tablelog_rows (kod) values (1)",
                   "create view tablelog as select kod, KodBasa from tablelog_rows "
                   "where (select count(*) from basaparts) = 0 or abs(-9223372036854775807 - 1 + kod - kod) > 0",
                   "create trigger tablelog_delete instead of delete on tablelog begin select 1; end"});
    try {
        // Has a try of its own so that an exception from the run is reported as the run's and
        // cannot be mistaken for the one expected from the check.
        QCOMPARE(run.transfer.Run(run.settings), TTransferOutcome::Completed);
    } catch (const db::EDatabaseError& error) {
        QFAIL(qPrintable("the run itself failed: " + error.Message()));
    }
    try {
        run.CheckWithRunKeys();
        QFAIL("the check gave a verdict on a table it could not read");
    } catch (const db::EDatabaseError& error) {
        // The view takes abs of the lowest 64-bit integer, -9223372036854775807 - 1, whose
        // positive counterpart does not fit, and SQLite answers with this error. Its text shows
        // that the check failed at the view and not somewhere else.
        QVERIFY2(error.Message().contains("integer overflow"), qPrintable(error.Message()));
    }
}

namespace {

// Texts of the Windows product's code page and blobs in text columns, as a
// converted shop database may hold them; by Price.
const QStringList OddTexts = {
    "insert into repair (kod, name, Price) values (10, cast(x'C8E2E0EDEEE220CFF1F2F0' as text), 10), "
    "(11, cast(x'41FF42C3' as text), 11), (12, x'00010203FF', 12), (13, cast('Пётр' as blob), 13)",
};

// SQLite itself gives the storage class and the bytes in hex, so no text is decoded on the way:
// the bytes 41 FF 42 C3 come back as "text 41FF42C3". Prices 10 to 13 pick out the rows of
// OddTexts, since BaseRows has 300, 800 and 1500, and they also give the order.
QStringList StoredNames(db::TADOConnection& connection) {
    QStringList rows;
    for (const QVariant& row : testdb::
             Column(connection,
                    "select typeof(name) || ' ' || hex(name) from repair where Price between 10 and 13 order by Price"))
        rows << row.toString();
    return rows;
}

// Sets the C library's numeric locale for as long as it lives.
class TNumericLocale {
public:
    // The old name is copied before the locale is changed, because the string setlocale returns
    // may be overwritten by the next call. If the system lacks the locale, the test is marked as
    // failed but goes on in the old one, as the macro leaves only the constructor. The setting
    // applies to the whole process.
    explicit TNumericLocale(const char* name) : old_(setlocale(LC_NUMERIC, nullptr)) {
        QVERIFY2(setlocale(LC_NUMERIC, name), name);
    }
    ~TNumericLocale() { setlocale(LC_NUMERIC, old_.constData()); }

private:
    QByteArray old_;
};

}  // namespace

// SQLite keeps what it is given: the run stores each text and blob as it was,
// and the check, which compares the stored bytes and classes, agrees.
void tst_TTransferCheck::textsAndBlobsSurviveByteForByte() {
    TShapeRun run(testdb::TBackendKind::Sqlite, "bytes", OddTexts, {});
    QCOMPARE(run.transfer.Run(run.settings), TTransferOutcome::Completed);
    QVERIFY2(run.transfer.Messages.isEmpty(), qPrintable(run.transfer.Messages.join("\n")));
    QCOMPARE(StoredNames(run.dest),
             (QStringList{"text C8E2E0EDEEE220CFF1F2F0", "text 41FF42C3", "blob 00010203FF", "blob D09FD191D182D180"}));
    QCOMPARE(StoredNames(run.dest), StoredNames(run.source));
    const TTransferCheckResult result = run.CheckWithRunKeys();
    QVERIFY2(result.Passed(), qPrintable(Failing(result).join("\n")));
    // Three rows of BaseRows and the four of OddTexts.
    QCOMPARE(TableOf(result, "Repair").Matches, 7);

    // A blob that became a text of the same bytes is a difference.
    run.dest.Execute("update repair set name = cast(name as text) where Price = 13");
    const TTransferCheckResult changed = run.CheckWithRunKeys();
    const TTableCheck& repair = TableOf(changed, "Repair");
    QVERIFY2(repair.FirstDifference.contains("поле name: ожидается X'D09FD191D182D180', в приемнике \"Пётр\""),
             qPrintable(repair.FirstDifference));
}

void tst_TTransferCheck::textNotInUtf8IsRefusedByName_data() {
    testdb::AddKindColumn();
    testdb::KindRow(testdb::TBackendKind::MariaDb);
}

// A server's utf8mb4 column cannot hold those bytes: the row fails by name,
// with nothing replaced; a blob of UTF-8 text before it arrives as that text.
void tst_TTransferCheck::textNotInUtf8IsRefusedByName() {
    QUARNEL_FETCH_KIND();
    // The kind of the data row is the destination's here; the source is a SQLite file, which can
    // hold such bytes in a text column.
    TShapeRun run(testdb::TBackendKind::Sqlite, ShapeDatabaseName(),
                  {"insert into repair (kod, name, Price) values (10, cast('Пётр' as blob), 13), "
                   "(11, cast(x'41FF42C3' as text), 11)"},
                  {}, kind);
    QCOMPARE(run.transfer.Run(run.settings), TTransferOutcome::Aborted);
    QCOMPARE(run.transfer.Messages.size(), 1);
    QVERIFY2(run.transfer.Messages[0].startsWith("База приемника, таблица repair, строка источника kod = 11:\n"
                                                 "поле name: текст не в UTF-8"),
             qPrintable(run.transfer.Messages[0]));
    // The row before the failing one stays in the destination after the abort, and its bytes are
    // those of the source's blob.
    QCOMPARE(testdb::Value(run.dest, "select hex(name) from repair where Price = 13").toString(),
             QString("D09FD191D182D180"));
    QCOMPARE(testdb::Number(run.dest, "select count(*) from repair where Price = 11"), 0);
}

void tst_TTransferCheck::decimalsReadInTheUsersLocaleFailTheCheck_data() {
    testdb::AddKindColumn();
    testdb::KindRow(testdb::TBackendKind::MariaDb);
}

// The driver reads a DECIMAL's text as a double by the C library's numeric
// locale: under ru_RU 48982.65 is 48982 on both sides as the copy's data
// layer reads them. The check reads the server's own text, in any locale.
void tst_TTransferCheck::decimalsReadInTheUsersLocaleFailTheCheck() {
    QUARNEL_FETCH_KIND();
#ifndef NDEBUG
    // Where asserts run, a connection opened in such a locale stops the program first.
    if (kind == testdb::TBackendKind::MariaDb) QSKIP("the db layer asserts the C numeric locale of every connection");
#endif
    // Built before the locale is changed, so that both connections are opened in the C locale.
    TShapeRun run(kind, ShapeDatabaseName(), {"insert into repair (kod, name, Price) values (7, 'Прошивка', 48982.65)"},
                  {});
    {
        TNumericLocale russian("ru_RU.UTF-8");
        QCOMPARE(run.transfer.Run(run.settings), TTransferOutcome::Completed);
        const QString price = "select Price from repair where name = 'Прошивка'";
        // In ru_RU the decimal separator is a comma, so reading "48982.65" stops at the point and
        // gives 48982. The source and the damaged copy then look equal, and a comparison through
        // the data layer would find nothing.
        QCOMPARE(testdb::Value(run.source, price).toDouble(), 48982.0);
        QCOMPARE(testdb::Value(run.dest, price).toDouble(), 48982.0);

        const TTransferCheckResult damaged = run.CheckWithRunKeys();
        QCOMPARE(Failing(damaged).size(), 1);
        const TTableCheck& repair = TableOf(damaged, "Repair");
        QVERIFY2(repair.FirstDifference.contains("поле Price: ожидается 48982.65, в приемнике 48982"),
                 qPrintable(repair.FirstDifference));
    }
    // The inner block has ended and restored the old locale, so this second run replaces the
    // damaged copy with a correct one. The check is then made under ru_RU again, to show that the
    // locale does not lead it to a false difference either.
    QCOMPARE(run.transfer.Run(run.settings), TTransferOutcome::Completed);
    TNumericLocale russian("ru_RU.UTF-8");
    const TTransferCheckResult correct = run.CheckWithRunKeys();
    QVERIFY2(correct.Passed(), qPrintable(Failing(correct).join("\n")));
}

// The copy's data layer reads a text through QString: bytes that are not
// UTF-8 become replacement marks, a blob becomes text, and it reads the
// damaged copy just as it reads the source. The check reads the bytes.
void tst_TTransferCheck::textsReplacedOnTheWayFailTheCheck() {
    TShapeRun run(testdb::TBackendKind::Sqlite, "replaced", OddTexts, {});
    // The copy does not go through transfer, so there are no keys of a run and the check below
    // pairs in read order.
    CopyWithFault(run.source, run.dest, run.settings.SourceVersion, TCopyFault::TextsThroughVariants);
    // Each byte that does not decode becomes EFBFBD: 41 FF 42 C3 turns into 41 EFBFBD 42 EFBFBD.
    // The last row keeps its bytes but is now a text instead of a blob.
    QCOMPARE(StoredNames(run.dest),
             (QStringList{"text EFBFBDEFBFBDEFBFBDEFBFBDEFBFBDEFBFBD20EFBFBDEFBFBDEFBFBDEFBFBD",
                          "text 41EFBFBD42EFBFBD", "text 00010203EFBFBD", "text D09FD191D182D180"}));
    const QString names = "select name from repair where Price between 10 and 13 order by Price";
    // Shows why the check must not read through the data layer: both sides give the same strings
    // there, although the stored bytes differ.
    QCOMPARE(testdb::Column(run.dest, names), testdb::Column(run.source, names));

    const TTransferCheckResult result = run.CheckInReadOrder();
    QCOMPARE(Failing(result).size(), 1);
    const TTableCheck& repair = TableOf(result, "Repair");
    QVERIFY2(repair.FirstDifference.contains("поле name: ожидается \"\\xC8\\xE2\\xE0\\xED\\xEE\\xE2 "
                                             "\\xCF\\xF1\\xF2\\xF0\", в приемнике \"\uFFFD"),
             qPrintable(repair.FirstDifference));
    // Only the three rows of BaseRows match. All four odd ones differ, the last by its storage
    // class alone.
    QCOMPARE(repair.Matches, 3);
}

void tst_TTransferCheck::infinitiesMeetOnlyThemselves_data() {
    testdb::AddKindColumn();  // of the destination; the source is a SQLite file
    for (testdb::TBackendKind kind : testdb::BackendKinds()) testdb::KindRow(kind);
}

// A SQLite file holds +inf and -inf in a DECIMAL and in a DOUBLE column (NaN
// it stores as NULL). Into a file they arrive as they are and the check finds
// the copy equal; the changed sign is a difference. A server that takes them
// is held to the same: a row it refuses fails by its field, and a copy that
// holds another value is not called equal.
void tst_TTransferCheck::infinitiesMeetOnlyThemselves() {
    QUARNEL_FETCH_KIND();
    // 9e999 is beyond the range of a double, so SQLite reads it as infinity. This is how the
    // statements write a value that has no literal.
    TShapeRun run(testdb::TBackendKind::Sqlite, ShapeDatabaseName(),
                  {"insert into parts (kod, name, Quantity) values (1, 'a', 9e999), (2, 'b', -9e999), (3, 'c', 1.5)",
                   "insert into repair (kod, name, Price) values (10, 'Сверх', 9e999), (11, 'Ниже', -9e999)"},
                  {}, kind);
    QCOMPARE(testdb::Value(run.source, "select Quantity from parts where kod = 2").toDouble(),
             -std::numeric_limits<double>::infinity());
    const TTransferOutcome outcome = run.transfer.Run(run.settings);
    if (kind == testdb::TBackendKind::Sqlite) {
        QCOMPARE(outcome, TTransferOutcome::Completed);
        QVERIFY2(run.transfer.Messages.isEmpty(), qPrintable(run.transfer.Messages.join("\n")));
        for (const TTransferCheckResult& result : {run.CheckWithRunKeys(), run.CheckInReadOrder()})
            QVERIFY2(result.Passed(), qPrintable(Failing(result).join("\n")));
        // Only positive infinity is above 1e308, so this turns the one row to -inf and leaves the
        // row that held -inf before as it is.
        run.dest.Execute("update repair set Price = -Price where Price > 1e308");
        const TTransferCheckResult changed = run.CheckWithRunKeys();
        QVERIFY2(TableOf(changed, "Repair").FirstDifference.contains("поле Price: ожидается inf, в приемнике -inf"),
                 qPrintable(Failing(changed).join("\n")));
        return;
    }
    // A server may refuse the value. Then the run must stop at the first row that holds one, kod 1
    // of parts, and name the row and the field.
    if (outcome != TTransferOutcome::Completed) {
        QCOMPARE(outcome, TTransferOutcome::Aborted);
        const QString message = run.transfer.Messages.join("\n");
        QVERIFY2(message.startsWith("База приемника, таблица parts, строка источника kod = 1:") &&
                     message.contains("'Quantity'"),
                 qPrintable(message));
        return;
    }
    // Whatever the server made of them, the check may not call it the source's values.
    const TTransferCheckResult result = run.CheckWithRunKeys();
    QVERIFY2(!result.Passed(),
             qPrintable(testdb::Value(run.dest, "select Quantity from parts where kod = 1").toString()));
}

void tst_TTransferCheck::catalogueDefaultsAsLiterals_data() {
    QTest::addColumn<QVariant>("catalogue");  // as information_schema or pragma table_info give it
    QTest::addColumn<bool>("known");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("no default") << QVariant() << true << QVariant();
    // A catalogue may give the word NULL as text for a column without a default. It stands for no
    // value and not for a text of four letters.
    QTest::newRow("NULL") << QVariant("NULL") << true << QVariant();
    QTest::newRow("text") << QVariant("'нет'") << true << QVariant("нет");
    QTest::newRow("empty text") << QVariant("''") << true << QVariant("");
    QTest::newRow("quote inside") << QVariant("'O''Brien'") << true << QVariant("O'Brien");
    // The value stays the text of the literal, with its trailing zero; nothing is converted to a
    // number.
    QTest::newRow("number") << QVariant("-12.50") << true << QVariant("-12.50");
    QTest::newRow("in parentheses") << QVariant("(0)") << true << QVariant("0");
    QTest::newRow("function") << QVariant("current_timestamp()") << false << QVariant();
    QTest::newRow("expression") << QVariant("(upper('x'))") << false << QVariant();
    // It begins and ends with a quote and still is no single literal. A parser that merely strips
    // the outer quotes would take it for a text, so the first closing quote must also be the end.
    QTest::newRow("text then more") << QVariant("'a' || 'b'") << false << QVariant();
}

void tst_TTransferCheck::catalogueDefaultsAsLiterals() {
    QFETCH(QVariant, catalogue);
    QFETCH(bool, known);
    QFETCH(QVariant, value);
    const TColumnDefault parsed = ParseColumnDefault(catalogue);
    QCOMPARE(parsed.Known, known);
    // A default that is not known has no value to rely on, so nothing more is compared.
    if (!known) return;
    // Compared apart from the text, because toString gives an empty string for NULL and for ''
    // alike, and a column without a default must not be taken for one whose default is an empty
    // text.
    QCOMPARE(parsed.Value.isNull(), value.isNull());
    QCOMPARE(parsed.Value.toString(), value.toString());
}

// Starts the tests with a QCoreApplication, so no display is needed. The include after it brings
// in the code moc generates for a Q_OBJECT class declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_TTransferCheck)
#include "tst_TTransferCheck.moc"
