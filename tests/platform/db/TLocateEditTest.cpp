// A row found with Locate and edited, as the transfer's second pass does it:
// which row is found, which row the update writes, and what the open result
// and the database hold afterwards.
#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TBackendKind.h"
#include "TestDatabases.h"

#include <QtTest>
#include <limits>

using namespace db;

class TLocateEditTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    TADOConnection connection_;

    void Connect(testdb::TBackendKind kind) {
        connection_.SetConnectionString(testdb::FreshDatabaseOfTest(kind, "tlocateedittest", dir_));
        connection_.Open();
    }

    // The current row of `query` as its field texts joined by ':', NULL as "null".
    static QString CurrentRow(TADOQuery& query) {
        QStringList cells;
        for (int i = 0; i < query.FieldCount(); ++i)
            cells << (query.Fields(i).IsNull() ? QString("null") : query.Fields(i).AsString());
        return cells.join(':');
    }

    // Every row of `query`, from its first on.
    static QStringList Rows(TADOQuery& query) {
        QStringList rows;
        for (query.First(); !query.Eof(); query.Next()) rows << CurrentRow(query);
        return rows;
    }

    QStringList StoredRows(const QString& sql) {
        TADOQuery check(&connection_);
        check.SetSQL(sql);
        check.Open();
        return Rows(check);
    }

    // The post of an edit whose row is gone: refused as not found, and the edit stays open.
    static void PostRefusedAsMissing(TADOQuery& query) {
        try {
            query.Post();
            QFAIL("a missing row was saved");
        } catch (const EDatabaseError& error) {
            QVERIFY2(error.Message().startsWith("Не удается найти строку для изменения."), qPrintable(error.Message()));
        }
        QCOMPARE(query.State(), dsEdit);
    }

private slots:
    void cleanup() { connection_.Close(); }

    // Successive edits of one located row: integers of the stored size, NULL,
    // longer and shorter integers, and an edit that also sets a text. Each is
    // what the open result shows at once and what the database holds, and
    // the other fields and rows stay as they were.
    void editedRowReadsBackAsWritten_data() {
        testdb::AddKindColumn();
        QTest::addColumn<QVariantList>("parents");  // one edit each; null: Clear()
        QTest::addColumn<bool>("withName");         // each edit also sets name to "e<n>"
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            testdb::KindRow(kind, "same size") << QVariantList{7} << false;
            testdb::KindRow(kind, "twice same size") << QVariantList{7, 8} << false;
            testdb::KindRow(kind, "to null and back") << QVariantList{QVariant(), 5, QVariant()} << false;
            testdb::KindRow(kind, "longer then shorter") << QVariantList{1000000, 3, -2000000000} << false;
            testdb::KindRow(kind, "with a text") << QVariantList{9, QVariant(), 4} << true;
        }
    }
    void editedRowReadsBackAsWritten() {
        QUARNEL_FETCH_KIND();
        QFETCH(QVariantList, parents);
        QFETCH(bool, withName);
        Connect(kind);
        connection_.Execute("create table t (" + testdb::AutoKey(kind) +
                            ", name VARCHAR(20), price DOUBLE, parent INT, tail VARCHAR(20))");
        for (int i = 1; i <= 3; ++i)
            connection_.Execute(
                QString("insert into t (name, price, parent, tail) values ('n%1', %1.5, %1, 't%1')").arg(i));
        TADOQuery query(&connection_);
        query.SetSQL("select * from t order by kod");
        query.Open();
        QStringList expected = {"1:n1:1.5:1:t1", "2:n2:2.5:2:t2", "3:n3:3.5:3:t3"};
        const int kod = query.FieldByName("kod").Index();
        for (int n = 0; n < parents.size(); ++n) {
            QVERIFY(query.LocateInteger(kod, 2));
            QCOMPARE(CurrentRow(query), expected[1]);
            query.Edit();
            TField& parent = query.FieldByName("parent");
            if (parents[n].isNull())
                parent.Clear();
            else
                parent.SetInteger(parents[n].toInt());
            const QString name = withName ? "e" + QString::number(n) : "n2";
            if (withName) query.FieldByName("name").SetValue(name);
            query.Post();
            expected[1] = "2:" + name + ":2.5:" + (parents[n].isNull() ? "null" : parents[n].toString()) + ":t2";
            QCOMPARE(CurrentRow(query), expected[1]);
            QCOMPARE(Rows(query), expected);
        }
        QCOMPARE(StoredRows("select * from t order by kod"), expected);
    }

    // LocateInteger finds what Locate finds for the same integer: the first
    // of equal values, never a NULL, nothing outside the field's range (no
    // wrap-around into an int), texts and large integers by their value.
    void integerLocateFindsWhatLocateFinds_data() {
        testdb::AddKindColumn();
        QTest::addColumn<QString>("column");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("found");  // kod of the row found; 0: none
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            testdb::KindRow(kind, "key") << "kod" << qint64(2) << 2;
            testdb::KindRow(kind, "absent key") << "kod" << qint64(99) << 0;
            testdb::KindRow(kind, "first of equal values, nulls skipped") << "grp" << qint64(7) << 2;
            testdb::KindRow(kind, "beyond int does not wrap") << "grp" << (qint64(1) << 32) + 7 << 0;
            testdb::KindRow(kind, "smallint") << "small" << qint64(-3) << 3;
            testdb::KindRow(kind, "beyond smallint") << "small" << qint64(65536 + 1) << 0;
            testdb::KindRow(kind, "text") << "code" << qint64(4) << 1;
            testdb::KindRow(kind, "bigint") << "big" << qint64(5000000000) << 1;
            testdb::KindRow(kind, "largest bigint") << "big" << std::numeric_limits<qint64>::max() << 4;
            testdb::KindRow(kind, "smallest bigint") << "big" << std::numeric_limits<qint64>::min() << 5;
        }
        // SQLite keeps in a SMALLINT what it is given.
        testdb::KindRow(testdb::TBackendKind::Sqlite, "smallint holding more") << "small" << qint64(70000) << 0;
    }
    void integerLocateFindsWhatLocateFinds() {
        QUARNEL_FETCH_KIND();
        QFETCH(QString, column);
        QFETCH(qint64, value);
        QFETCH(int, found);
        Connect(kind);
        connection_.Execute("create table t (" + testdb::AutoKey(kind) +
                            ", small SMALLINT, grp INT, code VARCHAR(10), big BIGINT)");
        connection_.Execute("insert into t (small, grp, code, big) values (1, NULL, '4', 5000000000)");
        connection_.Execute("insert into t (small, grp, code, big) values (2, 7, 'x', 2)");
        connection_.Execute("insert into t (small, grp, code, big) values (-3, 7, '4', NULL)");
        connection_.Execute("insert into t (small, grp, code, big) values (4, NULL, NULL, 9223372036854775807)");
        connection_.Execute("insert into t (small, grp, code, big) values (5, NULL, NULL, -9223372036854775808)");
        if (kind == testdb::TBackendKind::Sqlite)
            connection_.Execute("insert into t (small, grp, code, big) values (70000, NULL, NULL, NULL)");
        TADOQuery query(&connection_);
        query.SetSQL("select * from t order by kod");
        query.Open();
        query.SetRecNo(query.RecordCount());
        const int index = query.FieldByName(column).Index();
        QCOMPARE(query.LocateInteger(index, value), found != 0);
        if (found != 0) QCOMPARE(query.FieldByName("kod").AsInteger(), found);
        query.First();
        const QVariant variant = value == qint32(value) ? QVariant(qint32(value)) : QVariant(value);
        QCOMPARE(query.Locate(column, variant), found != 0);
        if (found != 0) QCOMPARE(query.FieldByName("kod").AsInteger(), found);
    }

    // Rows appended after a Locate are found by the next one, wherever their
    // values fall beside those found before: after them, below them, far
    // away, again (the first row keeps the value), or NULL.
    void rowsAppendedAfterALocateAreFound_data() {
        testdb::AddKindColumn();
        QTest::addColumn<QVariantList>("before");  // n of the rows there when the first Locate runs
        QTest::addColumn<QVariantList>("after");   // n of the rows appended then; null: Clear()
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            testdb::KindRow(kind, "ascending") << QVariantList{10, 11} << QVariantList{12, 13, 20};
            testdb::KindRow(kind, "below the first") << QVariantList{10, 11} << QVariantList{3, 12};
            testdb::KindRow(kind, "far apart") << QVariantList{1, 2} << QVariantList{5000000, 3};
            testdb::KindRow(kind, "repeated") << QVariantList{7, 7, 8} << QVariantList{7, 8, 9};
            testdb::KindRow(kind, "spread from the start")
                << QVariantList{-2000000000, 2000000000} << QVariantList{0, -2000000000, 5};
            testdb::KindRow(kind, "none before") << QVariantList{} << QVariantList{5, 4, 6};
            testdb::KindRow(kind, "nulls") << QVariantList{10, QVariant(), 11} << QVariantList{QVariant(), 12};
        }
    }
    void rowsAppendedAfterALocateAreFound() {
        QUARNEL_FETCH_KIND();
        QFETCH(QVariantList, before);
        QFETCH(QVariantList, after);
        Connect(kind);
        connection_.Execute("create table t (" + testdb::AutoKey(kind) + ", n INT)");
        for (const QVariant& n : before)
            connection_.Execute("insert into t (n) values (" + (n.isNull() ? QString("NULL") : n.toString()) + ")");
        TADOQuery query(&connection_);
        query.SetSQL("select * from t order by kod");
        query.Open();
        const int column = query.FieldByName("n").Index();
        QCOMPARE(query.LocateInteger(column, 999), false);
        for (const QVariant& n : after) {
            query.Append();
            if (n.isNull())
                query.Fields(column).Clear();
            else
                query.Fields(column).SetInteger(n.toInt());
            query.Post();
        }
        const QVariantList all = before + after;
        for (const QVariant& n : all) {
            if (n.isNull()) continue;
            for (const qint64 value : {n.toLongLong(), n.toLongLong() + 1}) {
                const auto first = std::find(all.begin(), all.end(), QVariant(int(value)));
                QCOMPARE(query.LocateInteger(column, value), first != all.end());
                if (first != all.end()) QCOMPARE(query.RecNo(), int(first - all.begin()) + 1);
            }
        }
    }

    // The update goes to the located row by the table's key (a text here),
    // not by the column it was found by; an edit of that column is found
    // again where it now is.
    void locatedRowIsUpdatedByItsTextKey_data() { testdb::AddKindRows(); }
    void locatedRowIsUpdatedByItsTextKey() {
        QUARNEL_FETCH_KIND();
        Connect(kind);
        connection_.Execute("create table u (code VARCHAR(10) PRIMARY KEY, grp INT, parent INT)");
        connection_.Execute("insert into u (code, grp, parent) values ('a', 1, NULL)");
        connection_.Execute("insert into u (code, grp, parent) values ('b', 1, NULL)");
        connection_.Execute("insert into u (code, grp, parent) values ('c', 2, NULL)");
        TADOQuery query(&connection_);
        query.SetSQL("select * from u order by code");
        query.Open();
        const int grp = query.FieldByName("grp").Index();
        QVERIFY(query.LocateInteger(grp, 1));
        query.Edit();
        query.FieldByName("parent").SetInteger(5);
        query.Post();
        QVERIFY(query.Locate("code", QString("c")));
        query.Edit();
        query.FieldByName("parent").SetInteger(6);
        query.Post();
        QVERIFY(query.LocateInteger(grp, 1));
        QCOMPARE(query.FieldByName("code").AsString(), QString("a"));
        query.Edit();
        query.FieldByName("grp").SetInteger(2);
        query.Post();
        QVERIFY(query.LocateInteger(grp, 2));
        QCOMPARE(query.FieldByName("code").AsString(), QString("a"));
        QVERIFY(query.LocateInteger(grp, 1));
        QCOMPARE(query.FieldByName("code").AsString(), QString("b"));
        const QStringList expected = {"a:2:5", "b:1:null", "c:2:6"};
        QCOMPARE(Rows(query), expected);
        QCOMPARE(StoredRows("select * from u order by code"), expected);
    }

    // An update that leaves every value as it was saves a row that is there,
    // whether the server counts the rows an update matched (OPTION=3 of the
    // MySQL kind's string) or only those whose values changed (a data source
    // without that option); a row that is gone is refused as not found.
    void unchangedRowIsSavedAndAMissingOneRefused_data() {
        testdb::AddKindColumn();
        QTest::addColumn<bool>("foundRows");
        testdb::KindRow(testdb::TBackendKind::Sqlite) << true;
        testdb::KindRow(testdb::TBackendKind::MariaDb, "found rows") << true;
        testdb::KindRow(testdb::TBackendKind::MariaDb, "changed rows") << false;
    }
    void unchangedRowIsSavedAndAMissingOneRefused() {
        QUARNEL_FETCH_KIND();
        QFETCH(bool, foundRows);
        QString text = testdb::FreshDatabaseOfTest(kind, "tlocateedittest", dir_);
        if (!foundRows) {
            QVERIFY(text.contains("OPTION=3;"));
            text.remove("OPTION=3;");
        }
        connection_.SetConnectionString(text);
        connection_.Open();
        connection_.Execute("create table t (" + testdb::AutoKey(kind) + ", root INT)");
        connection_.Execute("insert into t (root) values (0)");
        connection_.Execute("insert into t (root) values (1)");
        TADOQuery query(&connection_);
        query.SetSQL("select * from t");
        query.Open();
        const int key = query.FieldByName("kod").Index();
        for (int kod : {1, 2}) {
            QVERIFY(query.LocateInteger(key, kod));
            query.Edit();
            query.FieldByName("root").SetInteger(kod - 1);
            query.Post();
            QCOMPARE(query.State(), dsBrowse);
        }
        connection_.Execute("delete from t where kod = 2");
        QVERIFY(query.LocateInteger(key, 2));
        query.Edit();
        query.FieldByName("root").SetInteger(1);
        PostRefusedAsMissing(query);
        if (QTest::currentTestFailed()) return;
        query.Cancel();
        QCOMPARE(StoredRows("select * from t"), QStringList({"1:0"}));
    }

    // An edit by key writes a row the result does not hold (inserted after
    // it was opened) as well as one it holds: only the fields set are written,
    // the others read as NULL meanwhile, the rows held stay as read, an
    // unchanged row is saved whatever the server counts, and a key that no
    // row has is refused as not found.
    void rowEditedByKeyNeedNotBeHeld_data() { unchangedRowIsSavedAndAMissingOneRefused_data(); }
    void rowEditedByKeyNeedNotBeHeld() {
        QUARNEL_FETCH_KIND();
        QFETCH(bool, foundRows);
        QString text = testdb::FreshDatabaseOfTest(kind, "tlocateedittest", dir_);
        if (!foundRows) text.remove("OPTION=3;");
        connection_.SetConnectionString(text);
        connection_.Open();
        connection_.Execute("create table t (" + testdb::AutoKey(kind) + ", name VARCHAR(20), root INT)");
        connection_.Execute("insert into t (name, root) values ('a', 0)");
        TADOQuery query(&connection_);
        query.SetSQL("select * from t");
        query.Open();
        connection_.Execute("insert into t (name, root) values ('b', 5)");
        for (int kod : {2, 2, 1}) {
            query.EditByKey(kod);
            QCOMPARE(query.State(), dsEdit);
            QVERIFY(query.FieldByName("name").IsNull());
            query.FieldByName("root").SetInteger(7);
            query.Post();
            QCOMPARE(query.State(), dsBrowse);
        }
        query.EditByKey(99);
        query.FieldByName("root").SetInteger(1);
        PostRefusedAsMissing(query);
        if (QTest::currentTestFailed()) return;
        query.Cancel();
        QCOMPARE(Rows(query), QStringList({"1:a:0"}));
        QCOMPARE(StoredRows("select * from t order by kod"), QStringList({"1:a:7", "2:b:7"}));
    }

    // A located row whose key is NULL cannot be updated: the post is refused
    // with the row still pending, and nothing is written.
    void rowWithANullKeyIsNotUpdated() {
        Connect(testdb::TBackendKind::Sqlite);
        connection_.Execute("create table u (code VARCHAR(10) PRIMARY KEY, grp INT, parent INT)");
        connection_.Execute("insert into u (code, grp, parent) values (NULL, 1, 3)");
        TADOQuery query(&connection_);
        query.SetSQL("select * from u");
        query.Open();
        QVERIFY(query.LocateInteger(query.FieldByName("grp").Index(), 1));
        query.Edit();
        query.FieldByName("parent").SetInteger(4);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, query.Post());
        QCOMPARE(query.State(), dsEdit);
        query.Cancel();
        QCOMPARE(Rows(query), QStringList({"null:1:3"}));
        QCOMPARE(StoredRows("select * from u"), QStringList({"null:1:3"}));
    }
};

QTEST_GUILESS_MAIN(TLocateEditTest)
#include "TLocateEditTest.moc"
