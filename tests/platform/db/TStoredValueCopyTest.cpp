#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TBackendKind.h"
#include "TestDatabases.h"
#include "TestQueries.h"

#include <QtTest>

using namespace db;

// A stored value copied into a row being appended must be stored exactly as
// SetValue(Value()) stores it; where that would change it, no copy is made.
class TStoredValueCopyTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    TADOConnection connection_;

    // typeof and hex of column a of table t, one line per row by key.
    QStringList Stored(const QString& table) {
        TADOQuery query(&connection_);
        // SQLite describes the value, so the field classes under test cannot hide a difference.
        // Both parts are needed: integer 7 and text '7' have the same hex, 37, and differ only in
        // typeof. Text 'first' gives "text 6669727374", and a null gives "null " with the trailing
        // space.
        query.SetSQL("select typeof(a) || ' ' || coalesce(hex(a), '') from " + table + " order by kod");
        query.Open();
        QStringList lines;
        for (; !query.Eof(); query.Next()) lines << query.Fields(0).AsString();
        return lines;
    }

    // A fresh database `name`: table `sourceTable` with column a of type `from`
    // holding `stored`, and table t with column a of type `to` (t itself when it
    // is the source); `source` open on the first, `dest` on t.
    void Prepare(const QString& name, const QString& sourceTable, const QString& from, const QString& to,
                 const QString& stored, TADOQuery& source, TADOQuery& dest) {
        connection_.SetConnectionString(testdb::FreshDatabase(testdb::TBackendKind::Sqlite, name, dir_));
        connection_.Open();
        const QString key = testdb::AutoKey(testdb::TBackendKind::Sqlite);
        connection_.Execute("create table " + sourceTable + " (" + key + ", a " + from + ")");
        if (sourceTable != "t") connection_.Execute("create table t (" + key + ", a " + to + ")");
        connection_.Execute("insert into " + sourceTable + " (a) values (" + stored + ")");
        source.SetSQL("select * from " + sourceTable);
        source.Open();
        dest.SetSQL("select * from t");
        dest.Open();
    }

private slots:
    // Qt Test calls this after every data row too, even one that returned early, so the next can
    // set a new connection string on a closed connection.
    void cleanup() { connection_.Close(); }

    void copyStoresWhatAssignmentStores_data() {
        QTest::addColumn<QString>("from");    // declared type of the source column
        QTest::addColumn<QString>("to");      // and of the destination's
        QTest::addColumn<QString>("stored");  // SQL expression of the stored value
        QTest::addColumn<bool>("copied");     // taken as it is
        QTest::newRow("int") << "INTEGER"
                             << "INTEGER"
                             << "-123456" << true;
        QTest::newRow("int beyond 32 bits") << "INTEGER"
                                            << "INTEGER"
                                            << "5000000000" << false;
        QTest::newRow("bigint") << "BIGINT"
                                << "BIGINT"
                                << "5000000000" << true;
        QTest::newRow("int into smallint") << "INTEGER"
                                           << "SMALLINT"
                                           << "32767" << true;
        QTest::newRow("smallint out of range") << "SMALLINT"
                                               << "SMALLINT"
                                               << "70000" << false;
        QTest::newRow("boolean 1") << "BOOLEAN"
                                   << "BOOLEAN"
                                   << "1" << true;
        QTest::newRow("boolean 2") << "BOOLEAN"
                                   << "BOOLEAN"
                                   << "2" << false;
        QTest::newRow("int into double") << "INTEGER"
                                         << "DOUBLE"
                                         << "7" << false;
        QTest::newRow("integer in a decimal column") << "DECIMAL(10,2)"
                                                     << "DECIMAL(10,2)"
                                                     << "7" << false;
        QTest::newRow("double") << "DOUBLE"
                                << "DOUBLE"
                                << "-0.1" << true;
        QTest::newRow("text") << "VARCHAR(20)"
                              << "NVARCHAR(20)"
                              << "'Иванов'" << true;
        QTest::newRow("empty text") << "TEXT"
                                    << "TEXT"
                                    << "''" << true;
        QTest::newRow("text in an integer column") << "INTEGER"
                                                   << "INTEGER"
                                                   << "'abc'" << false;
        QTest::newRow("text into integer") << "VARCHAR(20)"
                                           << "INTEGER"
                                           << "'12'" << false;
        QTest::newRow("blob") << "BLOB"
                              << "BLOB"
                              << "x'00ff10'" << true;
        QTest::newRow("datetime") << "DATETIME"
                                  << "DATETIME"
                                  << "'2024-02-29 13:45:06.250'" << true;
        QTest::newRow("datetime into date") << "DATETIME"
                                            << "DATE"
                                            << "'2024-02-29 13:45:06'" << false;
        QTest::newRow("midnight into date") << "DATETIME"
                                            << "DATE"
                                            << "'1899-12-29 00:00:00'" << true;
        QTest::newRow("text in a date column") << "DATETIME"
                                               << "DATETIME"
                                               << "'not a date'" << false;
        QTest::newRow("null") << "INTEGER"
                              << "INTEGER"
                              << "NULL" << true;
    }

    // Each case appends one row by copy and one by assignment; both must be
    // stored alike and read back alike, also after the source has closed.
    void copyStoresWhatAssignmentStores() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, stored);
        QFETCH(bool, copied);
        TADOQuery source(&connection_), dest(&connection_);
        Prepare("copy", "s", from, to, stored, source, dest);
        TField& value = source.FieldByName("a");
        TField& field = dest.FieldByName("a");

        dest.Append();
        QCOMPARE(field.CopyStoredValue(value), copied);
        if (!copied) {
            QVERIFY(field.IsNull());  // nothing was set
            try {
                field.SetValue(value.Value());
            } catch (const EDatabaseError&) {
                return;  // a value the field cannot take; the copy did not take it either
            }
        }
        const QVariant read = value.Value();
        source.Close();
        QCOMPARE(field.IsNull(), read.isNull());
        QCOMPARE(field.Value(), dest.FieldByName("a").Value());
        dest.Post();
        const QVariant copiedBack = field.Value();

        source.Open();  // a new result, with fields of its own
        dest.Append();
        field.SetValue(source.FieldByName("a").Value());
        dest.Post();
        QCOMPARE(copiedBack, field.Value());

        const QStringList rows = Stored("t");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], rows[1]);
    }

    void bytesKeepTheirStorageClass_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("stored");  // SQL expression of the stored value
        QTest::addColumn<QString>("typeHex");
        QTest::newRow("cp1251 text") << "TEXT"
                                     << "TEXT"
                                     << "cast(x'C8E2E0EDEEE220CFF1F2F0' as text)"
                                     << "text C8E2E0EDEEE220CFF1F2F0";
        QTest::newRow("text with bytes that are not UTF-8") << "VARCHAR(20)"
                                                            << "VARCHAR(20)"
                                                            << "cast(x'41FF42C3' as text)"
                                                            << "text 41FF42C3";
        QTest::newRow("blob in a text column") << "TEXT"
                                               << "TEXT"
                                               << "x'00010203FF'"
                                               << "blob 00010203FF";
        QTest::newRow("blob of UTF-8 text in a text column") << "VARCHAR(20)"
                                                             << "TEXT"
                                                             << "cast('Пётр' as blob)"
                                                             << "blob D09FD191D182D180";
        QTest::newRow("text in a blob column") << "BLOB"
                                               << "BLOB"
                                               << "'abc'"
                                               << "text 616263";
    }

    // Texts and blobs are copied as they are stored, class and bytes alike,
    // where a value through QString would lose the bytes that are not UTF-8
    // and the class.
    void bytesKeepTheirStorageClass() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, stored);
        QFETCH(QString, typeHex);
        TADOQuery source(&connection_), dest(&connection_);
        Prepare("bytes", "s", from, to, stored, source, dest);
        dest.Append();
        QVERIFY(dest.FieldByName("a").CopyStoredValue(source.FieldByName("a")));
        dest.Post();
        QCOMPARE(Stored("t"), QStringList{typeHex});
    }

    // A field set by copy and then assigned or cleared holds the later value.
    void laterAssignmentReplacesTheCopy() {
        TADOQuery source(&connection_), dest(&connection_);
        Prepare("later", "t", "VARCHAR(20)", "VARCHAR(20)", "'first'", source, dest);
        for (const bool clear : {false, true}) {
            dest.Append();
            QVERIFY(dest.FieldByName("a").CopyStoredValue(source.FieldByName("a")));
            QCOMPARE(dest.FieldByName("a").AsString(), QString("first"));
            if (clear)
                dest.FieldByName("a").Clear();
            else
                dest.FieldByName("a").SetValue("second");
            dest.Post();
        }
        QCOMPARE(Stored("t"), QStringList({"text 6669727374", "text 7365636F6E64", "null "}));
    }

    // Only a source at a stored row is copied from; editing is refused on a
    // destination that is not appending or editing.
    void copyNeedsAStoredRowAndAnEditedOne() {
        TADOQuery source(&connection_), dest(&connection_);
        Prepare("modes", "t", "INTEGER", "INTEGER", "5", source, dest);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, dest.FieldByName("a").CopyStoredValue(source.FieldByName("a")));
        source.Edit();
        source.FieldByName("a").SetValue(9);
        dest.Append();
        QVERIFY(!dest.FieldByName("a").CopyStoredValue(source.FieldByName("a")));
        QVERIFY(dest.FieldByName("a").IsNull());
        dest.Cancel();
        source.Cancel();
    }
};

QTEST_GUILESS_MAIN(TStoredValueCopyTest)
#include "TStoredValueCopyTest.moc"
