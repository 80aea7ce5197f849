// The transfer checker against copies made the way a transfer makes them,
// and against copies broken on purpose.

#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TTestCopier.h"
#include "TTransferCheck.h"
#include "TestDatabases.h"
#include "VostrelFixture.h"
#include "procAdmin.h"

#include <QtTest>

using namespace testtools;

// Each test makes a destination database, fills it with CopyDatabase, and judges the result with
// CheckTransfer through the verdict and the per-table counts, states and first difference. The
// version and options given to the copy are repeated in the checker's settings, since the two must
// agree on what should have been copied. Faults come in two ways: a TCopyFault makes the copy
// itself break a rule, or a callback edits the destination between copy and check. The generated
// shop is made once in initTestCase and serves as the source for the tests that go through
// CopyAndCheck.
Q_DECLARE_METATYPE(testtools::TCopyFault)

namespace {

// Returns a reference into the result, so the caller must keep the result in a variable while
// using it. A missing table aborts the run, because a test that asks for it could prove nothing.
const TTableCheck& TableOf(const TTransferCheckResult& result, const QString& table) {
    for (const TTableCheck& check : result.Tables)
        if (check.Table == table) return check;
    qFatal("no table %s in the result", qPrintable(table));
}

// One line per failed table with its first difference: the text of a failed assertion, and by its
// size the number of tables that differ.
QStringList Failing(const TTransferCheckResult& result) {
    QStringList tables;
    for (const TTableCheck& check : result.Tables)
        if (!check.Passed()) tables << check.Table + ": " + check.FirstDifference;
    return tables;
}

}  // namespace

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

private:
    // A correct copy of the shop into a new database of `kind` that already holds other rows.
    TTransferCheckResult CopyAndCheck(const QString& kind, bool foreignKeys, const TCopyOptions& copy,
                                      const std::function<void(db::TADOConnection&)>& breakIt = {});

    // Lives as long as the test object, so the source made in initTestCase is there for the later
    // tests.
    TVostrelFixture sqlite_{"sqlite"};
    QString shop_;   // the source: 3,000 generated rows with every kind of odd value
};

void tst_TTransferCheck::initTestCase() { shop_ = sqlite_.Generate("shop", RowsOf(3000, 21), SchemaAt("1.139.0")); }

TTransferCheckResult tst_TTransferCheck::CopyAndCheck(const QString& kind, bool foreignKeys, const TCopyOptions& copy,
                                                      const std::function<void(db::TADOConnection&)>& breakIt) {
    // Declared before the connections, so these are destroyed first and the fixture outlives them.
    // The result is returned by value and needs neither.
    TVostrelFixture fixture(kind);
    const QString destName = kind == "mariadb" ? "tst_ttransfercheck_dst" : "dst";
    db::TADOConnection source, dest;
    source.SetConnectionString(shop_);
    // The destination gets its own rows from a different RowsOf call, so a copy that left old rows
    // behind would show up in the counts.
    dest.SetConnectionString(fixture.Generate(destName, RowsOf(1500, 22), SchemaAt("1.139.0", true, foreignKeys)));
    source.Open();
    dest.Open();
    CopyDatabase(source, dest, copy);
    // Runs after the copy and before the check, while both connections are open. An empty function
    // leaves the copy as it was made.
    if (breakIt) breakIt(dest);
    TTransferSettings settings;
    // The settings mirror the copy's options but leave out copy.Fault, so the checker has to find
    // the fault from the data alone.
    settings.SourceVersion = copy.Version;
    settings.OnlyReferenceTables = copy.OnlyReference;
    settings.CopyWorkJournal = copy.TableLog;
    return CheckTransfer(source, dest, settings, nullptr);
}

void tst_TTransferCheck::acceptsACorrectCopy_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("foreignKeys");
    QTest::addColumn<bool>("onlyReference");
    QTest::addColumn<bool>("tableLog");
    QTest::newRow("sqlite") << "sqlite" << false << false << false;
    QTest::newRow("sqlite with the work journal") << "sqlite" << false << false << true;
    QTest::newRow("sqlite, only reference tables") << "sqlite" << false << true << false;
    QTest::newRow("mariadb") << "mariadb" << false << false << true;
    QTest::newRow("mariadb with foreign keys") << "mariadb" << true << false << false;
}

void tst_TTransferCheck::acceptsACorrectCopy() {
    QFETCH(QString, kind);
    QFETCH(bool, foreignKeys);
    QFETCH(bool, onlyReference);
    QFETCH(bool, tableLog);
    if (kind == "mariadb") QUARNEL_REQUIRE_MARIADB();
    TCopyOptions copy;
    copy.Version = VersionToNumber("1.139.0");
    copy.OnlyReference = onlyReference;
    copy.TableLog = tableLog;
    const TTransferCheckResult result = CopyAndCheck(kind, foreignKeys, copy);
    QVERIFY2(result.Passed(), qPrintable(Failing(result).join("\n")));
    // The version is compared as a number: 1.139.0 is 1013900, above the 1012900 of 1.129.0.
    QCOMPARE(result.SourceVersion, 1013900);
    // Skipped tables are in the result too: the row with only reference tables expects the same 52
    // entries although Basa is skipped there.
    QCOMPARE(result.Tables.size(), size_t(52));

    const TTableCheck& basa = TableOf(result, "Basa");
    const TTableCheck& journal = TableOf(result, "TableLog");
    if (onlyReference) {
        QCOMPARE(basa.State, TTableCheckState::Skipped);
        QCOMPARE(journal.State, TTableCheckState::Skipped);
    } else {
        QCOMPARE(basa.State, TTableCheckState::Compared);
        // Guards against an empty pass: with no rows in the source, the equality of matches and
        // source rows below would hold for nothing.
        QVERIFY(basa.SourceRows > 300);
        QCOMPARE(basa.Matches, basa.SourceRows);
        // Without the tableLog option the journal is still judged, not skipped: it must be Emptied
        // and hold 0 rows at the destination, however many the source has.
        QCOMPARE(journal.State, tableLog ? TTableCheckState::Compared : TTableCheckState::Emptied);
        QCOMPARE(journal.DestRows, tableLog ? journal.SourceRows : 0);
    }
    // Client is checked in both modes. Matches equal to the source rows shows that nothing was
    // lost, and destination rows equal to the source rows shows that none of the earlier rows
    // stayed.
    const TTableCheck& client = TableOf(result, "Client");
    QCOMPARE(client.Matches, client.SourceRows);
    QCOMPARE(client.DestRows, client.SourceRows);
}

void tst_TTransferCheck::catchesACopyThatBreaksARule_data() {
    QTest::addColumn<TCopyFault>("fault");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("difference");
    // The expected texts are parts of the checker's message: first the value the rule demands,
    // then the one found in the destination. Here NULL is expected and 0 was found.
    QTest::newRow("0 in a link kept") << TCopyFault::KeepZeroLinks << "Kassa" << "ожидается NULL, в приемнике 0";
    QTest::newRow("basa's legitimate 0 made NULL") << TCopyFault::NullZeroExceptions << "Basa"
                                                   << "ожидается 0, в приемнике NULL";
    QTest::newRow("basa's empty texts kept") << TCopyFault::KeepEmptyStrings << "Basa"
                                             << "ожидается NULL, в приемнике \"\"";
    QTest::newRow("day 0 and negative DataGotovPre kept") << TCopyFault::KeepZeroDates << "Basa"
                                                          << "поле DataGotovPre: ожидается NULL";
    // Reading in the other order pairs rows differently, so the row asks just for a difference in
    // some field and names none.
    QTest::newRow("PartsNaklad read ascending") << TCopyFault::AscendingPartsNaklad << "PartsNaklad" << "поле";
    QTest::newRow("no second pass") << TCopyFault::SkipSelfLinkPass << "ClientGrup" << "поле root";
}

void tst_TTransferCheck::catchesACopyThatBreaksARule() {
    QFETCH(TCopyFault, fault);
    QFETCH(QString, table);
    QFETCH(QString, difference);
    TCopyOptions copy;
    copy.Version = VersionToNumber("1.139.0");
    copy.Fault = fault;
    const TTransferCheckResult result = CopyAndCheck("sqlite", false, copy);
    QVERIFY(!result.Passed());
    const TTableCheck& check = TableOf(result, table);
    // The fault may spoil other tables as well, so the test looks at the named one and does not
    // count the failures.
    QVERIFY2(check.FirstDifference.contains(difference), qPrintable(check.FirstDifference));
    // The table still has its rows, but some of them do not match their source.
    QVERIFY(check.Matches < check.DestRows);
}

void tst_TTransferCheck::catchesAChangedDestination_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("sql");          // %1: a key of the table in the destination, %2: another one
    QTest::addColumn<QString>("difference");
    QTest::newRow("changed value") << "Client" << "update client set name = 'Другое имя' where kod = %1"
                                   << "поле name: ожидается";
    QTest::newRow("missing row") << "Kassa" << "delete from kassa where kod = %1" << "строк в источнике";
    // The insert gives no kod, so the database assigns the key and no existing row is touched.
    QTest::newRow("extra row") << "Repair" << "insert into repair (name) values ('Лишний')" << "строк в источнике";
    QTest::newRow("wrong link") << "BasaParts"
                                << "update basaparts set KodParts = (select max(kod) from parts where kod <> %2) "
                                   "where kod = %1"
                                << "поле KodParts";
    // Puts a BasaParts key into KodBasa of the rows where the link is NULL, so the checker must
    // notice a value where none belongs.
    QTest::newRow("link that should be NULL") << "BasaParts"
                                              << "update basaparts set KodBasa = %1 where KodBasa is null"
                                              << "поле KodBasa: ожидается NULL";
    QTest::newRow("self-link") << "PartsGrup" << "update partsgrup set root = %1 where root = 0"
                               << "поле root: ожидается 0";
}

void tst_TTransferCheck::catchesAChangedDestination() {
    QFETCH(QString, table);
    QFETCH(QString, sql);
    QFETCH(QString, difference);
    TCopyOptions copy;
    copy.Version = VersionToNumber("1.139.0");
    // The lambda runs inside CopyAndCheck, while the local variables it captures by reference are
    // still alive.
    const TTransferCheckResult result = CopyAndCheck("sqlite", false, copy, [&](db::TADOConnection& dest) {
        const QString lower = table.toLower();
        // Takes the second smallest key: of 4, 5 and 9 it is 5. A table with fewer than two rows
        // would give NULL and no usable statement.
        const QVariant key =
            Scalar(dest, "select min(kod) from " + lower + " where kod > (select min(kod) from " + lower + ")");
        // Used where the statement has %2. It is the part the row links to now, and excluding it
        // makes the new link differ: with a current link of 7 and 7 the highest part, the next
        // lower key is taken. NULL becomes 0, because a comparison with NULL would select no part
        // at all.
        const QVariant other = Scalar(dest, "select KodParts from basaparts where kod = " + key.toString());
        // Plain replacement suits statements with and without %2, where arg would warn about a
        // missing marker.
        dest.Execute(QString(sql).replace("%1", key.toString()).replace("%2", other.isNull() ? "0" : other.toString()));
    });
    // Exactly one table may fail, so a damaged row must not be blamed on the tables that link to
    // it.
    QCOMPARE(Failing(result).size(), 1);
    const TTableCheck& check = TableOf(result, table);
    QVERIFY2(check.FirstDifference.contains(difference), qPrintable(check.FirstDifference));
}

// A source of 1.129.0 has none of the newer tables; its copy checks at that version.
void tst_TTransferCheck::skipsTablesOfNewerVersions() {
    db::TADOConnection source, dest;
    source.SetConnectionString(sqlite_.Generate("old", RowsOf(1000, 23, "1.129.0"), SchemaAt("1.129.0")));
    // Starts empty, unlike the destinations of CopyAndCheck, and has the source's version.
    dest.SetConnectionString(sqlite_.CreateEmpty("olddst", SchemaAt("1.129.0"), "1.129.0"));
    source.Open();
    dest.Open();
    TCopyOptions copy;
    copy.Version = VersionToNumber("1.129.0");
    CopyDatabase(source, dest, copy);
    TTransferSettings settings;
    // Read from the source database itself and not taken from copy.Version, so the version stored
    // there is tested along with the gates.
    settings.SourceVersion = VersionToNumber(ReadDatabaseVersion(&source));
    const TTransferCheckResult result = CheckTransfer(source, dest, settings, nullptr);
    QVERIFY2(result.Passed(), qPrintable(Failing(result).join("\n")));
    QCOMPARE(result.SourceVersion, 1012900);
    for (const char* table : {"ClientCategory", "SpPoint", "SpAppearance", "SpKassaPayForm", "SpValueDopPrava"})
        QCOMPARE(TableOf(result, table).State, TTableCheckState::Skipped);
    // Shows that the check did compare something and did not pass by skipping everything.
    QCOMPARE(TableOf(result, "Kassa").State, TTableCheckState::Compared);

    // Checked as if the newer gates held, the tables are missing on both sides.
    TTransferSettings newer;
    newer.SourceVersion = 1013900;
    // A table that should exist but does not is a database error, not a difference: the check
    // throws and gives no verdict.
    QVERIFY_THROWS_EXCEPTION(db::EDatabaseError, CheckTransfer(source, dest, newer, nullptr));
}

// Runs without a GUI application, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(tst_TTransferCheck)
#include "tst_TTransferCheck.moc"
