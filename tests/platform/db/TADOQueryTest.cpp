#include "TADOQuery.h"
#include "EDatabaseError.h"
#include "OleDate.h"
#include "TADOConnection.h"
#include "TBackendKind.h"
#include "TestDatabases.h"
#include "TestQueries.h"

#include <QtTest>

using namespace db;
using testdb::CountRows;

class TADOQueryTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    TADOConnection connection_;

    // Opens a fresh database of `kind` named after the running test function.
    void Connect(testdb::TBackendKind kind) {
        connection_.SetConnectionString(testdb::FreshDatabaseOfTest(kind, "tadoquerytest", dir_));
        connection_.Open();
    }

private slots:
    void cleanup() { connection_.Close(); }

    void executeTellsWhetherRowsCameBack_data() {
        testdb::AddKindColumn();
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("rows");
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            testdb::KindRow(kind, "select") << "select name from t" << true;
            testdb::KindRow(kind, "select no rows") << "select name from t where 1 = 0" << true;
            testdb::KindRow(kind, "insert") << "insert into t (name) values ('b')" << false;
            testdb::KindRow(kind, "create") << "create table u (x int)" << false;
            testdb::KindRow(kind, "update no match") << "update t set name = 'z' where kod = -1" << false;
            testdb::KindRow(kind, "blanks after") << "select name from t; \n\t" << true;
            testdb::KindRow(kind, "comment after") << "select name from t; -- the names" << true;
        }
    }
    void executeTellsWhetherRowsCameBack() {
        QUARNEL_FETCH_KIND();
        QFETCH(QString, sql);
        QFETCH(bool, rows);
        Connect(kind);
        connection_.Execute("create table t (" + testdb::AutoKey(kind) + ", name varchar(10))");
        connection_.Execute("insert into t (name) values ('a')");
        TADOQuery query(&connection_);
        query.SetSQL(sql);
        QCOMPARE(query.Execute(), rows);
        QCOMPARE(query.Active(), rows);
        if (rows) QCOMPARE(query.FieldByName("NAME").FieldName(), QString("name"));
    }

    void failedStatementCarriesTheDatabaseMessage_data() {
        testdb::AddKindColumn();
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        testdb::KindRow(testdb::TBackendKind::Sqlite, "syntax") << "selec * from t"
                                                                << "syntax error";
        testdb::KindRow(testdb::TBackendKind::Sqlite, "no table") << "select * from nosuch"
                                                                  << "no such table: nosuch";
        testdb::KindRow(testdb::TBackendKind::Sqlite, "empty") << ""
                                                               << "Текст команды не задан";
        testdb::KindRow(testdb::TBackendKind::Sqlite, "two statements") << "select 1; select 2"
                                                                        << "Обнаружены символы после окончания";
        testdb::KindRow(testdb::TBackendKind::MariaDb, "syntax") << "selec * from t"
                                                                 << "You have an error in your SQL syntax";
        testdb::KindRow(testdb::TBackendKind::MariaDb, "no table") << "select * from nosuch"
                                                                   << "nosuch' doesn't exist";
        testdb::KindRow(testdb::TBackendKind::MariaDb, "empty") << ""
                                                                << "Syntax error";
    }
    void failedStatementCarriesTheDatabaseMessage() {
        QUARNEL_FETCH_KIND();
        QFETCH(QString, sql);
        QFETCH(QString, message);
        Connect(kind);
        connection_.Execute("create table t (" + testdb::AutoKey(kind) + ", name varchar(10))");
        TADOQuery query(&connection_);
        query.SetSQL("select * from t");
        query.Open();
        query.SetSQL(sql);
        try {
            query.Execute();
            QFAIL("no error");
        } catch (const EDatabaseError& error) {
            QVERIFY2(error.Message().contains(message), qPrintable(error.Message()));
        }
        QVERIFY(!query.Active());
    }

    void statementRunsExactlyOnce_data() { testdb::AddKindRows(); }
    void statementRunsExactlyOnce() {
        QUARNEL_FETCH_KIND();
        Connect(kind);
        connection_.Execute("create table t (" + testdb::AutoKey(kind) + ", name varchar(10))");
        TADOQuery query(&connection_);
        query.SetSQL("insert into t (name) values ('once')");
        QVERIFY(!query.Execute());
        QCOMPARE(CountRows(connection_, "t"), 1);
        query.ExecSQL();
        QCOMPARE(CountRows(connection_, "t"), 2);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, query.Open());
        QCOMPARE(CountRows(connection_, "t"), 3);
    }

    void fieldTypesComeFromTheDriver_data() { testdb::AddKindRows(); }
    void fieldTypesComeFromTheDriver() {
        QUARNEL_FETCH_KIND();
        Connect(kind);
        connection_.Execute("create table types (" + testdb::AutoKey(kind) +
                            ", v VARCHAR(20), c CHAR(5), t TEXT, i INT, s SMALLINT, b BIGINT, d DECIMAL(10,2), "
                            "f DOUBLE, dt DATETIME, da DATE, bo BOOLEAN)");
        TADOQuery query(&connection_);
        query.SetSQL("select * from types");
        query.Open();
        // MariaDB's driver reports BOOLEAN (TINYINT(1)) exactly as TINYINT.
        const TFieldType boolean = kind == testdb::TBackendKind::MariaDb ? ftSmallint : ftBoolean;
        const QList<TFieldType> expected = {ftAutoInc,  ftString, ftFixedChar, ftMemo,     ftInteger, ftSmallint,
                                            ftLargeint, ftBCD,    ftFloat,     ftDateTime, ftDate,    boolean};
        QCOMPARE(query.FieldCount(), int(expected.size()));
        for (int i = 0; i < query.FieldCount(); ++i)
            QVERIFY2(query.Fields(i).DataType() == expected[i],
                     qPrintable(QString("%1: %2").arg(query.Fields(i).FieldName()).arg(query.Fields(i).DataType())));
        QCOMPARE(query.FieldByName("v").Size(), 20);
        QCOMPARE(query.FieldByName("i").Alignment(), Qt::AlignRight);
        QCOMPARE(query.FieldByName("d").Alignment(), Qt::AlignRight);
        QCOMPARE(query.FieldByName("v").Alignment(), Qt::AlignLeft);
        QCOMPARE(query.FieldByName("dt").Alignment(), Qt::AlignLeft);
    }

    void valuesAndNullsReadBack_data() { testdb::AddKindRows(); }
    void valuesAndNullsReadBack() {
        QUARNEL_FETCH_KIND();
        Connect(kind);
        connection_.Execute("create table types (" + testdb::AutoKey(kind) +
                            ", v VARCHAR(20), i INT, b BIGINT, d DECIMAL(10,2), f DOUBLE, dt DATETIME, da DATE, "
                            "bo BOOLEAN)");
        connection_.Execute("insert into types (v, i, b, d, f, dt, da, bo) values ('abc', 42, 9000000000, 12.00, "
                            "0.1, '2024-02-29 13:45:06', '2024-03-01', 1)");
        connection_.Execute("insert into types (v) values (NULL)");
        TADOQuery query(&connection_);
        query.SetSQL("select * from types order by kod");
        query.Open();
        QCOMPARE(query.FieldByName("v").Value(), QVariant(QString("abc")));
        QCOMPARE(query.FieldByName("i").Value(), QVariant(42));
        QCOMPARE(query.FieldByName("b").Value(), QVariant(qlonglong(9000000000)));
        QCOMPARE(query.FieldByName("d").Value(), QVariant(12.0));
        QCOMPARE(query.FieldByName("f").Value(), QVariant(0.1));
        QCOMPARE(query.FieldByName("dt").Value(), QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 45, 6), Qt::UTC)));
        QCOMPARE(query.FieldByName("da").Value(), QVariant(QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC)));
        QCOMPARE(query.FieldByName("bo").AsBoolean(), true);
        QCOMPARE(query.FieldByName("dt").DisplayText(), QString("29.02.2024 13:45:06"));
        QCOMPARE(query.FieldByName("da").DisplayText(), QString("01.03.2024"));
        QCOMPARE(query.FieldByName("d").DisplayText(), QString("12"));
        QCOMPARE(query.FieldByName("f").DisplayText(), QString("0.1"));
        QCOMPARE(query.FieldByName("bo").DisplayText(), QString(kind == testdb::TBackendKind::MariaDb ? "1" : "True"));
        query.Next();
        for (int i = 1; i < query.FieldCount(); ++i) {
            TField& field = query.Fields(i);
            QVERIFY2(field.IsNull(), qPrintable(field.FieldName()));
            QVERIFY(!field.Value().isValid());
            QCOMPARE(field.AsString(), QString());
            QCOMPARE(field.AsInteger(), 0);
        }
    }

    void datesAroundTheOleEpochRoundTrip_data() {
        testdb::AddKindColumn();
        QTest::addColumn<double>("ole");
        QTest::addColumn<QString>("display");
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            testdb::KindRow(kind, "epoch") << 0.0 << "30.12.1899";
            testdb::KindRow(kind, "before epoch") << -1.25 << "29.12.1899 6:00:00";
            testdb::KindRow(kind, "modern") << 45351.5 << "29.02.2024 12:00:00";
        }
    }
    void datesAroundTheOleEpochRoundTrip() {
        QUARNEL_FETCH_KIND();
        QFETCH(double, ole);
        QFETCH(QString, display);
        Connect(kind);
        connection_.Execute("create table t (" + testdb::AutoKey(kind) + ", dt DATETIME)");
        TADOQuery query(&connection_);
        query.SetSQL("select * from t");
        query.Open();
        query.Append();
        query.FieldByName("dt").SetValue(ole);
        query.Post();
        QCOMPARE(query.FieldByName("dt").AsDateTime(), ole);
        query.SetSQL("select dt from t");
        query.Open();
        QCOMPARE(query.Fields(0).AsDateTime(), ole);
        QCOMPARE(query.Fields(0).DisplayText(), display);
    }

    void cyrillicTextRoundTrips_data() { testdb::AddKindRows(); }
    void cyrillicTextRoundTrips() {
        QUARNEL_FETCH_KIND();
        Connect(kind);
        connection_.Execute("create table t (" + testdb::AutoKey(kind) + ", name VARCHAR(40), memo TEXT)");
        const QString text = QString::fromUtf8("Ремонт «Ёлка» №5 — готов");
        connection_.Execute(QString::fromUtf8("insert into t (name, memo) values ('Привет', 'Мир')"));
        TADOQuery query(&connection_);
        query.SetSQL("select * from t");
        query.Open();
        QCOMPARE(query.FieldByName("name").AsString(), QString::fromUtf8("Привет"));
        query.Append();
        query.FieldByName("name").SetValue(text);
        query.FieldByName("memo").SetValue(text);
        query.Post();
        query.SetSQL(QString::fromUtf8("select memo from t where name = 'Ремонт «Ёлка» №5 — готов'"));
        query.Open();
        QCOMPARE(query.RecordCount(), 1);
        QCOMPARE(query.Fields(0).AsString(), text);
        query.SetSQL("select * from t");
        query.Open();
        QVERIFY(query.Locate("name", text));
        QCOMPARE(query.RecNo(), 2);
    }

    void appendedRowJoinsTheResultWithItsNewKey_data() { testdb::AddKindRows(); }
    void appendedRowJoinsTheResultWithItsNewKey() {
        QUARNEL_FETCH_KIND();
        Connect(kind);
        connection_.Execute("create table t (" + testdb::AutoKey(kind) +
                            ", name VARCHAR(20), qty INT DEFAULT 7, note VARCHAR(20) DEFAULT 'x')");
        connection_.Execute("insert into t (name) values ('first')");
        TADOQuery query(&connection_);
        query.SetSQL("select * from t");
        query.Open();
        for (const char* name : {"second", "third"}) {
            query.Append();
            QCOMPARE(query.State(), dsInsert);
            query.FieldByName("name").SetValue(QString(name));
            query.FieldByName("note").Clear();
            query.Post();
            QCOMPARE(query.State(), dsBrowse);
            TADOQuery max(&connection_);
            max.SetSQL("select max(kod) from t");
            max.Open();
            QCOMPARE(query.FieldByName("kod").AsInteger(), max.Fields(0).AsInteger());
        }
        QCOMPARE(query.RecordCount(), 3);
        QCOMPARE(query.RecNo(), 3);
        QCOMPARE(query.FieldByName("name").AsString(), QString("third"));
        query.SetSQL("select name, qty, note from t order by kod");
        query.Open();
        query.Next();
        QCOMPARE(query.FieldByName("name").AsString(), QString("second"));
        QCOMPARE(query.FieldByName("qty").AsInteger(), 7);  // not set: the database's default
        QVERIFY(query.FieldByName("note").IsNull());        // cleared: NULL, not the default
    }

    // A writer that reads nothing back: its rows go to the database only, the
    // result and its current row stay as they were and can still be edited.
    void insertedRowsNotKeptStayOutOfTheResult_data() { testdb::AddKindRows(); }
    void insertedRowsNotKeptStayOutOfTheResult() {
        QUARNEL_FETCH_KIND();
        Connect(kind);
        connection_.Execute("create table t (" + testdb::AutoKey(kind) + ", name VARCHAR(20))");
        connection_.Execute("insert into t (name) values ('first')");
        TADOQuery query(&connection_);
        query.SetSQL("select * from t");
        query.Open();
        query.SetKeepsInsertedRows(false);
        for (const char* name : {"second", "third"}) {
            query.Append();
            query.FieldByName("name").SetValue(QString(name));
            query.Post();
            QCOMPARE(query.State(), dsBrowse);
        }
        QCOMPARE(query.RecordCount(), 1);
        QCOMPARE(query.RecNo(), 1);
        QCOMPARE(query.FieldByName("name").AsString(), QString("first"));
        QVERIFY(!query.Locate("name", QString("second")));
        query.Edit();
        query.FieldByName("name").SetValue(QString("changed"));
        query.Post();
        QCOMPARE(testdb::Column(connection_, "select name from t order by kod"),
                 (QVariantList{"changed", "second", "third"}));

        query.SetKeepsInsertedRows(true);
        query.Append();
        query.FieldByName("name").SetValue(QString("fourth"));
        query.Post();
        QCOMPARE(query.RecordCount(), 2);
        QCOMPARE(query.FieldByName("name").AsString(), QString("fourth"));
        QCOMPARE(query.FieldByName("kod").AsInteger(), 4);
    }

    // Lookups by name ignore letter case, Cyrillic included, and find the
    // first of two columns of the same name.
    void fieldsAreFoundByNameIgnoringCase_data() {
        testdb::AddKindColumn();
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            testdb::KindRow(kind, "as written") << "name" << 1;
            testdb::KindRow(kind, "upper") << "NAME" << 1;
            testdb::KindRow(kind, "first of two") << "Kod" << 0;
            testdb::KindRow(kind, "cyrillic") << QString::fromUtf8("ЦЕНА") << 2;
            testdb::KindRow(kind, "absent") << "nosuch" << -1;
            testdb::KindRow(kind, "absent cyrillic") << QString::fromUtf8("цен") << -1;
        }
    }
    void fieldsAreFoundByNameIgnoringCase() {
        QUARNEL_FETCH_KIND();
        QFETCH(QString, name);
        QFETCH(int, index);
        Connect(kind);
        connection_.Execute("create table t (" + testdb::AutoKey(kind) + ", name VARCHAR(10))");
        TADOQuery query(&connection_);
        query.SetSQL(QString::fromUtf8("select kod, name, 1 as \"Цена\", kod as KOD from t"));
        if (kind == testdb::TBackendKind::MariaDb)
            query.SetSQL(QString::fromUtf8("select kod, name, 1 as `Цена`, kod as KOD from t"));
        query.Open();
        const TField* field = query.FindField(name);
        QCOMPARE(field ? field->Index() : -1, index);
    }

    // An edit writes the fields that were set and leaves the others as they
    // are stored, even a text that its DATETIME column cannot read as a date.
    void editKeepsTheUnsetFieldsAsStored() {
        Connect(testdb::TBackendKind::Sqlite);
        connection_.Execute("create table t (" + testdb::AutoKey(testdb::TBackendKind::Sqlite) +
                            ", dt DATETIME, name VARCHAR(20), price DOUBLE)");
        connection_.Execute("insert into t (dt, name, price) values ('not a date', 'a', 1.5)");
        connection_.Execute("insert into t (dt, name, price) values ('2024-02-29 13:45:06.250', 'b', NULL)");
        TADOQuery query(&connection_);
        query.SetSQL("select * from t order by kod");
        query.Open();
        for (const char* name : {"x", "y"}) {
            query.Edit();
            QCOMPARE(query.FieldByName("name").AsString(), query.RecNo() == 1 ? QString("a") : QString("b"));
            query.FieldByName("name").SetValue(QString(name));
            QCOMPARE(query.FieldByName("name").AsString(), QString(name));
            query.Post();
            query.Next();
        }
        const auto check = [](TADOQuery& rows) {
            rows.First();
            QCOMPARE(rows.FieldByName("dt").AsString(), QString("not a date"));
            QCOMPARE(rows.FieldByName("name").AsString(), QString("x"));
            QCOMPARE(rows.FieldByName("price").AsFloat(), 1.5);
            rows.Next();
            QCOMPARE(rows.FieldByName("dt").Value(),
                     QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 45, 6, 250), Qt::UTC)));
            QCOMPARE(rows.FieldByName("name").AsString(), QString("y"));
            QVERIFY(rows.FieldByName("price").IsNull());
        };
        check(query);
        TADOQuery again(&connection_);
        again.SetSQL("select * from t order by kod");
        again.Open();
        check(again);
    }

    // Dates go into SQLite as the text it keeps for them, and come back equal.
    void datesAreStoredAsSqliteText_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("text");
        const auto at = [](int y, int mo, int d, int h, int mi, int s, int ms) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
        };
        QTest::newRow("datetime") << "dt" << at(2024, 2, 29, 13, 45, 6, 0) << "2024-02-29 13:45:06";
        QTest::newRow("milliseconds") << "dt" << at(2024, 2, 29, 13, 45, 6, 7) << "2024-02-29 13:45:06.007";
        QTest::newRow("midnight") << "dt" << at(1899, 12, 30, 0, 0, 0, 0) << "1899-12-30 00:00:00";
        QTest::newRow("date") << "da" << at(2024, 3, 1, 0, 0, 0, 0) << "2024-03-01";
        QTest::newRow("year of three digits") << "dt" << at(999, 1, 2, 3, 4, 5, 0) << QString();
    }
    void datesAreStoredAsSqliteText() {
        QFETCH(QString, column);
        QFETCH(QDateTime, value);
        QFETCH(QString, text);
        Connect(testdb::TBackendKind::Sqlite);
        connection_.Execute("create table t (" + testdb::AutoKey(testdb::TBackendKind::Sqlite) +
                            ", dt DATETIME, da DATE)");
        TADOQuery query(&connection_);
        query.SetSQL("select * from t");
        query.Open();
        query.Append();
        query.FieldByName(column).SetValue(value);
        query.Post();
        query.SetSQL("select cast(" + column + " as text), " + column + " from t");
        query.Open();
        if (!text.isEmpty()) QCOMPARE(query.Fields(0).AsString(), text);
        QCOMPARE(query.Fields(1).Value(), QVariant(value));
    }

    // A prepared query sees the columns of the table as it is now, after a
    // column was added.
    void preparedQueryFollowsTheSchema() {
        Connect(testdb::TBackendKind::Sqlite);
        connection_.Execute("create table t (" + testdb::AutoKey(testdb::TBackendKind::Sqlite) + ", name VARCHAR(10))");
        connection_.Execute("insert into t (name) values ('a')");
        TADOQuery query(&connection_);
        query.SetPrepared(true);
        query.SetSQL("select * from t");
        query.Open();
        QCOMPARE(query.FieldCount(), 2);
        query.Close();
        connection_.Execute("alter table t add column extra VARCHAR(5) DEFAULT 'e'");
        query.Open();
        QCOMPARE(query.FieldCount(), 3);
        QCOMPARE(query.Fields(2).FieldName(), QString("extra"));
        QCOMPARE(query.Fields(2).DataType(), ftString);
        QCOMPARE(query.Fields(2).AsString(), QString("e"));
    }

    // A prepared query whose column changed its type, name or size between
    // runs is described anew.
    void preparedQueryFollowsAChangedColumn_data() {
        testdb::AddKindColumn();
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        testdb::KindRow(testdb::TBackendKind::MariaDb, "type") << "modify extra DATETIME NULL"
                                                               << "extra" << int(ftDateTime) << 0;
        testdb::KindRow(testdb::TBackendKind::MariaDb, "size") << "modify extra VARCHAR(7) NULL"
                                                               << "extra" << int(ftString) << 7;
        testdb::KindRow(testdb::TBackendKind::Sqlite, "name") << "rename column extra to other"
                                                              << "other" << int(ftString) << 5;
    }
    void preparedQueryFollowsAChangedColumn() {
        QUARNEL_FETCH_KIND();
        QFETCH(QString, change);
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(int, size);
        Connect(kind);
        connection_.Execute("create table t (" + testdb::AutoKey(kind) + ", extra VARCHAR(5) NULL)");
        connection_.Execute("insert into t (extra) values (NULL)");
        TADOQuery query(&connection_);
        query.SetPrepared(true);
        query.SetSQL("select * from t");
        query.Open();
        QCOMPARE(query.Fields(1).DataType(), ftString);
        QCOMPARE(query.Fields(1).Size(), 5);
        query.Close();
        connection_.Execute("alter table t " + change);
        query.Open();
        QCOMPARE(query.FieldCount(), 2);
        QCOMPARE(query.Fields(1).FieldName(), name);
        QCOMPARE(int(query.Fields(1).DataType()), type);
        QCOMPARE(query.Fields(1).Size(), size);
    }

    // One prepared insert and update serve rows whose values go from NULL to
    // set and back, and whose texts and bytes change length: each row must be
    // stored with its own values.
    void reusedStatementsStoreEachRowsValues_data() { testdb::AddKindRows(); }
    void reusedStatementsStoreEachRowsValues() {
        QUARNEL_FETCH_KIND();
        Connect(kind);
        const QString blob = kind == testdb::TBackendKind::MariaDb ? "LONGBLOB" : "BLOB";
        connection_.Execute("create table t (" + testdb::AutoKey(kind) +
                            ", n INT NULL, f DOUBLE NULL, d DATETIME NULL, s TEXT NULL, b " + blob + " NULL)");
        const auto value = [](int row, int column) -> QVariant {
            if ((row + column) % 3 == 0) return QVariant();
            switch (column) {
            case 0: return row * 7;
            case 1: return row + 0.25;
            case 2: return QDateTime(QDate(2020, 1, 1 + row), QTime(row, 5, 6), Qt::UTC);
            case 3: return QString(row * 900 + 1, QChar(0x0416 + row));
            default: return QByteArray(row * 3 + 1, char(row));
            }
        };
        const QStringList names = {"n", "f", "d", "s", "b"};
        const int rows = 8;
        TADOQuery query(&connection_);
        query.SetSQL("select * from t order by kod");
        query.Open();
        for (int row = 0; row < rows; ++row) {
            query.Append();
            for (int column = 0; column < names.size(); ++column)
                query.FieldByName(names[column]).SetValue(value(row, column));
            query.Post();
        }
        for (int row = 0; row < rows; ++row) {  // updates in reverse: each row gets another's values
            query.SetRecNo(row + 1);
            query.Edit();
            for (int column = 0; column < names.size(); ++column)
                query.FieldByName(names[column]).SetValue(value(rows - 1 - row, column));
            query.Post();
        }
        TADOQuery check(&connection_);
        check.SetSQL("select * from t order by kod");
        check.Open();
        for (int row = 0; row < rows; ++row, check.Next()) {
            for (int column = 0; column < names.size(); ++column) {
                const QVariant expected = value(rows - 1 - row, column);
                const TField& field = check.FieldByName(names[column]);
                QVERIFY2(field.IsNull() == expected.isNull(),
                         qPrintable(QString("row %1 %2").arg(row).arg(names[column])));
                if (!expected.isNull()) QCOMPARE(field.Value(), expected);
            }
        }
    }

    void locatedRowIsEditedByItsKey_data() { testdb::AddKindRows(); }
    void locatedRowIsEditedByItsKey() {
        QUARNEL_FETCH_KIND();
        Connect(kind);
        connection_.Execute("create table t (" + testdb::AutoKey(kind) + ", name VARCHAR(20), parent INT)");
        for (int i = 1; i <= 5; ++i)
            connection_.Execute(QString("insert into t (name, parent) values ('n%1', %1)").arg(i));
        TADOQuery query(&connection_);
        query.SetSQL("select * from t");
        query.Open();
        QVERIFY(!query.Locate("kod", 99));
        QVERIFY(query.Locate("KOD", QString("4")));
        QCOMPARE(query.FieldByName("name").AsString(), QString("n4"));
        query.Edit();
        query.FieldByName("parent").SetValue(2);
        query.Post();
        QVERIFY(query.Locate("kod", 2));
        query.Edit();
        query.FieldByName("parent").Clear();
        query.Post();
        QVERIFY(query.Locate("kod", 4));
        QCOMPARE(query.FieldByName("parent").AsInteger(), 2);
        query.SetSQL("select kod, name, parent from t order by kod");
        query.Open();
        QStringList rows;
        for (; !query.Eof(); query.Next())
            rows << query.Fields(1).AsString() + "=" + (query.Fields(2).IsNull() ? "null" : query.Fields(2).AsString());
        QCOMPARE(rows, QStringList({"n1=1", "n2=null", "n3=3", "n4=2", "n5=5"}));
    }

    void failedPostKeepsTheRowPending_data() { testdb::AddKindRows(); }
    void failedPostKeepsTheRowPending() {
        QUARNEL_FETCH_KIND();
        Connect(kind);
        connection_.Execute("create table t (" + testdb::AutoKey(kind) + ", name VARCHAR(20) NOT NULL)");
        TADOQuery query(&connection_);
        query.SetSQL("select * from t");
        query.Open();
        query.Append();
        query.FieldByName("name").Clear();
        try {
            query.Post();
            QFAIL("no error");
        } catch (const EDatabaseError& error) {
            QVERIFY2(error.Message().contains("name", Qt::CaseInsensitive), qPrintable(error.Message()));
        }
        QCOMPARE(query.State(), dsInsert);
        QVERIFY(query.FieldByName("name").IsNull());
        query.Cancel();
        QCOMPARE(query.RecordCount(), 0);
        QCOMPARE(CountRows(connection_, "t"), 0);
    }

    void rowsArriveInBatches_data() { testdb::AddKindRows(); }
    void rowsArriveInBatches() {
        QUARNEL_FETCH_KIND();
        Connect(kind);
        connection_.Execute("create table t (" + testdb::AutoKey(kind) + ", n INT)");
        connection_.BeginTrans();
        TADOQuery fill(&connection_);
        fill.SetSQL("select * from t");
        fill.Open();
        for (int i = 0; i < 2000; ++i) {
            fill.Append();
            fill.FieldByName("n").SetValue(i);
            fill.Post();
        }
        connection_.CommitTrans();
        TADOQuery query(&connection_);
        query.SetSQL("select n from t order by n");
        query.Open();
        QVERIFY(query.FetchedCount() > 0);
        QVERIFY(query.FetchedCount() < 2000);
        QVERIFY(!query.AllFetched());
        // Another statement on the same connection while rows are still to come.
        QCOMPARE(CountRows(connection_, "t"), 2000);
        qint64 sum = 0;
        int count = 0;
        for (query.First(); !query.Eof(); query.Next(), ++count) sum += query.Fields(0).AsInteger();
        QCOMPARE(count, 2000);
        QCOMPARE(sum, qint64(1999) * 2000 / 2);
        QCOMPARE(query.RecNo(), 2000);
        query.SetRecNo(10);
        QCOMPARE(query.Fields(0).AsInteger(), 9);
        QCOMPARE(query.CellDisplayText(1999, 0), QString("1999"));
    }

    // A prepared query runs again with the rows of that moment: after rows
    // were added, after its result was left half read, with a new text, and
    // after its connection was closed and opened again.
    void preparedQueryRunsAgainWithFreshRows_data() { testdb::AddKindRows(); }
    void preparedQueryRunsAgainWithFreshRows() {
        QUARNEL_FETCH_KIND();
        Connect(kind);
        connection_.Execute("create table t (" + testdb::AutoKey(kind) + ", name varchar(10))");
        TADOQuery max(&connection_);
        max.SetPrepared(true);
        max.SetSQL("select max(kod) from t");
        max.Open();
        QVERIFY(max.Fields(0).IsNull());
        max.Close();
        for (int i = 1; i <= 3; ++i) {
            connection_.Execute("insert into t (name) values ('n')");
            max.Open();
            QCOMPARE(max.Fields(0).AsInteger(), i);
            max.Close();
        }
        max.SetSQL("select kod from t order by kod");
        max.Open();
        QCOMPARE(max.Fields(0).AsInteger(), 1);
        max.Open();  // again while rows were still to read
        QCOMPARE(max.RecordCount(), 3);
        connection_.Close();
        QVERIFY(!max.Active());
        connection_.Open();
        max.Open();
        QCOMPARE(max.RecordCount(), 3);
        QVERIFY(max.Prepared());
    }

    // The scalar run of a prepared query sees each run's own value, in the
    // form the field would give it, and works between ordinary opens.
    void scalarRunGivesTheFirstValueEachTime_data() { testdb::AddKindRows(); }
    void scalarRunGivesTheFirstValueEachTime() {
        QUARNEL_FETCH_KIND();
        Connect(kind);
        connection_.Execute("create table t (" + testdb::AutoKey(kind) + ", name varchar(10))");
        TADOQuery max(&connection_);
        max.SetPrepared(true);
        max.SetSQL("select max(kod) from t");
        QVERIFY(max.ExecuteScalar().isNull());
        for (int i = 1; i <= 3; ++i) {
            connection_.Execute("insert into t (name) values ('n')");
            const QVariant value = max.ExecuteScalar();
            max.Open();
            QCOMPARE(value, max.Fields(0).Value());
            QCOMPARE(value.toInt(), i);
        }
        QCOMPARE(max.ExecuteScalar().toInt(), 3);

        TADOQuery names(&connection_);
        names.SetSQL("select name, kod from t where kod > 1 order by kod");
        QCOMPARE(names.ExecuteScalar(), QVariant(QString("n")));
        names.SetSQL("select name from t where 1 = 0");
        QVERIFY(names.ExecuteScalar().isNull());
        names.SetSQL("update t set name = 'm' where kod = 1");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, names.ExecuteScalar());
        names.SetSQL("select name from t order by kod");
        QCOMPARE(names.ExecuteScalar(), QVariant(QString("m")));  // the update ran, once
    }

    // A prepared scalar read as an integer gives what the unprepared one
    // gives, or raises where it raises, whatever the value's kind and range.
    void preparedScalarIntegerAgreesWithTheUnprepared_data() {
        testdb::AddKindColumn();
        QTest::addColumn<QString>("sql");
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            testdb::KindRow(kind, "max") << "select max(kod) from t";
            testdb::KindRow(kind, "max of none") << "select max(kod) from t where kod < 0";
            testdb::KindRow(kind, "declared column") << "select kod from t order by kod desc";
            testdb::KindRow(kind, "beyond 32 bits") << "select max(kod) + 4000000000 from t";
            testdb::KindRow(kind, "below 32 bits") << "select -max(kod) - 4000000000 from t";
            testdb::KindRow(kind, "negative") << "select -max(kod) from t";
            testdb::KindRow(kind, "text") << "select max(name) from t";
            testdb::KindRow(kind, "float") << "select max(kod) / 2.0 from t";
        }
    }
    void preparedScalarIntegerAgreesWithTheUnprepared() {
        QUARNEL_FETCH_KIND();
        QFETCH(QString, sql);
        Connect(kind);
        connection_.Execute("create table t (" + testdb::AutoKey(kind) + ", name varchar(10))");
        TADOQuery prepared(&connection_), plain(&connection_);
        prepared.SetPrepared(true);
        prepared.SetSQL(sql);
        plain.SetSQL(sql);
        const auto run = [](TADOQuery& query) -> std::optional<qint32> {
            try {
                return query.ExecuteScalarInteger();
            } catch (const EDatabaseError&) {
                return std::nullopt;
            }
        };
        for (const char* name : {"7", "12", "3"}) {
            connection_.Execute(QString("insert into t (name) values ('%1')").arg(name));
            QCOMPARE(run(prepared), run(plain));
        }
        QCOMPARE(run(prepared), run(plain));  // the same statement once more
    }

    void dateOutOfRangeNamesTheColumn_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("1e300") << "1e300";
        QTest::newRow("-1e300") << "-1e300";
        QTest::newRow("infinity") << "9e999";
        QTest::newRow("year 10000") << "2958466.0";
    }
    void dateOutOfRangeNamesTheColumn() {
        QFETCH(QString, stored);
        Connect(testdb::TBackendKind::Sqlite);
        connection_.Execute("create table d (kod INTEGER PRIMARY KEY, DataGotovPre DATETIME)");
        connection_.Execute("insert into d values (1, 45351.5), (2, " + stored + ")");
        TADOQuery query(&connection_);
        query.SetSQL("select * from d");
        try {
            query.Open();
            query.RecordCount();
            QFAIL(qPrintable("read as " + query.FieldByName("DataGotovPre").AsString()));
        } catch (const EDateOutOfRange& error) {
            QCOMPARE(error.Column(), QString("DataGotovPre"));
            QVERIFY2(error.Message().contains("«DataGotovPre»") && error.Message().contains("не является датой"),
                     qPrintable(error.Message()));
        }
    }

    void longTextReadsWhole() {
        QUARNEL_REQUIRE_MARIADB();
        Connect(testdb::TBackendKind::MariaDb);
        connection_.Execute("set global max_allowed_packet = 67108864");
        connection_.Close();
        Connect(testdb::TBackendKind::MariaDb);
        connection_.Execute("create table big (" + testdb::AutoKey(testdb::TBackendKind::MariaDb) + ", t LONGTEXT)");
        // 16 MiB of UTF-8 with every line numbered, so a lost or doubled piece shows.
        QString text;
        for (int line = 0; text.size() < 14 * 1024 * 1024; ++line)
            text += QString("строка %1 · line %1\n").arg(line, 8, 10, QChar('0'));
        QVERIFY(text.toUtf8().size() >= 16 * 1024 * 1024);
        TADOQuery query(&connection_);
        query.SetSQL("select * from big");
        query.Open();
        query.Append();
        query.FieldByName("t").SetValue(text);
        query.Post();
        query.Close();
        query.SetSQL("select t from big");
        query.Open();
        const QString back = query.Fields(0).AsString();
        QCOMPARE(back.size(), text.size());
        qsizetype differs = 0;
        while (differs < text.size() && back[differs] == text[differs]) ++differs;
        QVERIFY2(differs == text.size(), qPrintable(QString("first difference at %1").arg(differs)));
    }

    void timeBeyondADayIsShownAsWritten() {
        QUARNEL_REQUIRE_MARIADB();
        Connect(testdb::TBackendKind::MariaDb);
        connection_.Execute("create table span (" + testdb::AutoKey(testdb::TBackendKind::MariaDb) + ", t TIME)");
        connection_.Execute(
            "insert into span (t) values ('-838:59:59'), ('100:00:00'), ('12:34:56'), ('838:59:59'), (null)");
        TADOQuery query(&connection_);
        query.SetSQL("select t from span order by kod");
        query.Open();
        QStringList shown;
        for (; !query.Eof(); query.Next()) shown << query.Fields(0).DisplayText();
        QCOMPARE(shown, QStringList({"-838:59:59", "100:00:00", "12:34:56", "838:59:59", ""}));
        query.First();
        query.Next();
        query.Next();
        QCOMPARE(query.Fields(0).AsDateTime(), (12 * 3600 + 34 * 60 + 56) / 86400.0);
    }
};

QTEST_GUILESS_MAIN(TADOQueryTest)
#include "TADOQueryTest.moc"
