#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TestDatabases.h"

#include <QCryptographicHash>
#include <QtTest>

using namespace db;

// What the ODBC session reads and writes, cell by cell, where its bound
// buffers end: texts and bytes at and around the length a buffer holds, row
// blocks that end early, a prepared query whose block reading is reused, and
// a session that talks another character set than UTF-8. The server fills
// and checks the tables itself, so each side is judged on its own.
class TOdbcBackendTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    TADOConnection connection_;

    void Connect(const QString& charset = QString()) {
        QString text = testdb::FreshDatabaseOfTest(testdb::TBackendKind::MariaDb, "todbcbackendtest", dir_);
        if (!charset.isEmpty()) text.replace("OPTION=3;", "OPTION=3;CHARSET=" + charset + ";");
        connection_.SetConnectionString(text);
        connection_.Open();
    }

    // The values of column `column` of `sql`, in order; NULL as a null QVariant.
    QVariantList Read(const QString& sql, int column = 1) {
        QVariantList values;
        TADOQuery query(&connection_);
        query.SetSQL(sql);
        query.Open();
        for (; !query.Eof(); query.Next())
            values << (query.Fields(column).IsNull() ? QVariant() : query.Fields(column).Value());
        return values;
    }

    // What the server computes for each row of `sql`, as text.
    QStringList OnServer(const QString& sql) {
        QStringList values;
        TADOQuery query(&connection_);
        query.SetSQL(sql);
        query.Open();
        for (; !query.Eof(); query.Next()) values << query.Fields(0).AsString();
        return values;
    }

private slots:
    void init() { QUARNEL_REQUIRE_MARIADB(); }
    void cleanup() { connection_.Close(); }

    // Cells of a column whose buffer cannot hold every value (1024 bytes a
    // row for MEDIUMTEXT, LONGBLOB and VARCHAR(5000)); VARCHAR(300) has room for its
    // longest value and is read in row blocks.
    void cellsAroundTheBufferReadWhole_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("bytes");
        QTest::addColumn<int>("lines");  // of the long value, 21 bytes each
        QTest::newRow("text") << "MEDIUMTEXT" << false << 4000;
        QTest::newRow("long varchar") << "VARCHAR(5000)" << false << 350;
        QTest::newRow("whole varchar") << "VARCHAR(300)" << false << 0;
        QTest::newRow("blob") << "LONGBLOB" << true << 4000;
    }
    void cellsAroundTheBufferReadWhole() {
        QFETCH(QString, type);
        QFETCH(bool, bytes);
        QFETCH(int, lines);
        Connect();
        connection_.Execute("create table t (kod INT PRIMARY KEY, v " + type + " NULL)");
        const bool whole = type == "VARCHAR(300)";
        // Values as the server builds them, with their UTF-8 bytes here.
        QStringList sql;
        QList<QByteArray> expected;
        const auto add = [&](const QString& value, const QByteArray& utf8) {
            sql << value;
            expected << utf8;
        };
        const QByteArray zhe = QString("ж").toUtf8(), smile = QString("😀").toUtf8();
        if (whole) {
            add("repeat('😀', 300)", smile.repeated(300));
            add("NULL", QByteArray());
            add("''", "");
            add("repeat('ж', 300)", zhe.repeated(300));
            add("'a'", "a");
        } else {
            add("repeat('a', 1023)", QByteArray(1023, 'a'));
            add("repeat('a', 1024)", QByteArray(1024, 'a'));
            add("concat(repeat('a', 1022), 'ж')", QByteArray(1022, 'a') + zhe);
            add("concat(repeat('a', 1021), 'ж')", QByteArray(1021, 'a') + zhe);
            add("concat(repeat('a', 1020), '😀')", QByteArray(1020, 'a') + smile);
            add(QString("repeat('строка · line ', %1)").arg(lines), QString("строка · line ").toUtf8().repeated(lines));
            add("NULL", QByteArray());
            add("''", "");
            add("repeat('b', 1025)", QByteArray(1025, 'b'));
            add("'c'", "c");
        }
        for (int i = 0; i < sql.size(); ++i)
            connection_.Execute(QString("insert into t (kod, v) values (%1, %2)").arg(i).arg(sql[i]));
        const QVariantList values = Read("select kod, v from t order by kod");
        QCOMPARE(values.size(), expected.size());
        for (int i = 0; i < values.size(); ++i) {
            const QString row = QString("row %1 (%2)").arg(i).arg(sql[i]);
            QVERIFY2(values[i].isNull() == (sql[i] == "NULL"), qPrintable(row));
            if (values[i].isNull()) continue;
            const QByteArray got = bytes ? values[i].toByteArray() : values[i].toString().toUtf8();
            QVERIFY2(got == expected[i],
                     qPrintable(row + QString(": %1 bytes, expected %2").arg(got.size()).arg(expected[i].size())));
        }
    }

    // Rows read in blocks: a result of one row, fewer rows than a block,
    // exactly one or two blocks after the first row, and a last block that
    // is partial; every kind of column that a block carries, with NULLs,
    // empty texts, the longest text of the column and TIME outside a day.
    void rowBlocksDeliverEveryRow_data() {
        QTest::addColumn<int>("rows");
        for (int rows : {1, 2, 10, 64, 65, 66, 129, 200}) QTest::newRow(qPrintable(QString::number(rows))) << rows;
    }
    void rowBlocksDeliverEveryRow() {
        QFETCH(int, rows);
        Connect();
        connection_.Execute(
            "create table t (kod INT PRIMARY KEY, s VARCHAR(5) NULL, d DATETIME NULL, f DOUBLE NULL, tm TIME NULL, "
            "n DECIMAL(10,2) NULL)");
        connection_.Execute(QString("insert into t select seq, "
                                    "case seq % 5 when 0 then NULL when 1 then '' when 2 then repeat('😀', 5) "
                                    "else concat('ё', seq) end, "
                                    "if(seq % 7 = 0, NULL, '2024-01-01' + interval seq minute), "
                                    "if(seq % 6 = 0, NULL, seq / 4), "
                                    "case seq % 4 when 0 then '-838:59:59' when 1 then '100:00:00' "
                                    "when 2 then NULL else '12:34:56' end, "
                                    "if(seq % 8 = 0, NULL, seq + 0.25) "
                                    "from seq_1_to_%1")
                                .arg(rows));
        TADOQuery query(&connection_);
        query.SetSQL("select * from t order by kod");
        query.Open();
        int row = 0;
        for (; !query.Eof(); query.Next()) {
            const int seq = ++row;
            const QString where = QString("row %1").arg(seq);
            QCOMPARE(query.Fields(0).AsInteger(), seq);
            const TField& s = query.Fields(1);
            switch (seq % 5) {
            case 0: QVERIFY2(s.IsNull(), qPrintable(where)); break;
            case 1: QVERIFY2(!s.IsNull() && s.AsString().isEmpty(), qPrintable(where)); break;
            case 2: QCOMPARE(s.AsString(), QString("😀").repeated(5)); break;
            default: QCOMPARE(s.AsString(), QString("ё%1").arg(seq));
            }
            const TField& d = query.Fields(2);
            if (seq % 7 == 0)
                QVERIFY2(d.IsNull(), qPrintable(where));
            else
                QCOMPARE(d.Value().toDateTime(), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(60 * seq));
            const TField& f = query.Fields(3);
            if (seq % 6 == 0)
                QVERIFY2(f.IsNull(), qPrintable(where));
            else
                QCOMPARE(f.AsFloat(), seq / 4.0);
            const QStringList times = {"-838:59:59", "100:00:00", "", "12:34:56"};
            QCOMPARE(query.Fields(4).DisplayText(), times[seq % 4]);
            const TField& n = query.Fields(5);
            if (seq % 8 == 0)
                QVERIFY2(n.IsNull(), qPrintable(where));
            else
                QCOMPARE(n.AsFloat(), seq + 0.25);
        }
        QCOMPARE(row, rows);
    }

    // A prepared query's statement handle serves every run: one run read to
    // its end in blocks, one left half read, and one after rows were added.
    void preparedQueryReadsInBlocksRunAfterRun() {
        Connect();
        connection_.Execute("create table t (kod INT PRIMARY KEY, s VARCHAR(10) NULL)");
        connection_.Execute("insert into t select seq, concat('ж', seq) from seq_1_to_1000");
        TADOQuery query(&connection_);
        query.SetPrepared(true);
        query.SetSQL("select kod, s from t order by kod");
        const auto readAll = [&query](int& count, qint64& sum) {
            count = 0, sum = 0;
            for (query.Open(); !query.Eof(); query.Next(), ++count) {
                sum += query.Fields(0).AsInteger();
                QCOMPARE(query.Fields(1).AsString(), QString("ж%1").arg(query.Fields(0).AsInteger()));
            }
            query.Close();
        };
        int count = 0;
        qint64 sum = 0;
        readAll(count, sum);
        QCOMPARE(count, 1000);
        QCOMPARE(sum, qint64(1000) * 1001 / 2);
        query.Open();
        QVERIFY(!query.AllFetched());
        query.Close();
        connection_.Execute("insert into t values (1001, 'ж1001')");
        readAll(count, sum);
        QCOMPARE(count, 1001);
        QCOMPARE(sum, qint64(1001) * 1002 / 2);
        TADOQuery single(&connection_);
        single.SetPrepared(true);
        single.SetSQL("select max(kod) from t");
        for (int run = 0; run < 3; ++run) QCOMPARE(single.ExecuteScalar().toInt(), 1001);
    }

    // A query that asks for exact numbers reads DECIMAL, NUMERIC and BIGINT
    // UNSIGNED as the server's own text, digit for digit, in the first row
    // (read cell by cell) and in the row blocks after it; one that does not
    // keeps the types the transfer stores (a double, a signed integer).
    // Integer types that a signed 64-bit integer holds stay integers in both.
    void exactNumbersComeAsTheServerWritesThem_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("typed");  // the field type without exact numbers
        QTest::addColumn<int>("exact");  // and with them
        QTest::newRow("decimal past a double") << "DECIMAL(20,2)"
                                               << "123456789012345678.91" << int(ftBCD) << int(ftFMTBcd);
        QTest::newRow("decimal below one") << "DECIMAL(20,2)"
                                           << "-0.05" << int(ftBCD) << int(ftFMTBcd);
        QTest::newRow("decimal of 65 digits")
            << "DECIMAL(65,30)"
            << "-12345678901234567890123456789012345.123456789012345678901234567890" << int(ftBCD) << int(ftFMTBcd);
        QTest::newRow("numeric") << "NUMERIC(5,0)"
                                 << "99999" << int(ftBCD) << int(ftFMTBcd);
        QTest::newRow("bigint unsigned, largest") << "BIGINT UNSIGNED"
                                                  << "18446744073709551615" << int(ftLargeint) << int(ftFMTBcd);
        QTest::newRow("bigint, smallest") << "BIGINT"
                                          << "-9223372036854775808" << int(ftLargeint) << int(ftLargeint);
        QTest::newRow("int unsigned") << "INT UNSIGNED"
                                      << "4294967295" << int(ftLargeint) << int(ftLargeint);
    }
    void exactNumbersComeAsTheServerWritesThem() {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(int, typed);
        QFETCH(int, exact);
        Connect();
        connection_.Execute("create table t (v " + column + ")");
        connection_.Execute("insert into t values (" + value + ")");
        // The server's text beside the value, on 100 rows: one alone, then blocks.
        const QString sql = "select v, cast(v as char) from t, seq_1_to_100";
        for (const bool exactNumbers : {false, true}) {
            TADOQuery query(&connection_);
            query.SetExactNumbers(exactNumbers);
            query.SetSQL(sql);
            query.Open();
            QCOMPARE(int(query.Fields(0).DataType()), exactNumbers ? exact : typed);
            int rows = 0;
            for (; !query.Eof(); query.Next(), ++rows) {
                QCOMPARE(query.Fields(1).AsString(), value);
                if (query.Fields(0).DataType() == ftFMTBcd) {
                    QCOMPARE(query.Fields(0).Value(), QVariant(value));
                    QCOMPARE(query.Fields(0).DisplayText(), value);
                    QCOMPARE(query.Fields(0).Alignment(), Qt::AlignRight);
                } else if (query.Fields(0).DataType() == ftBCD) {
                    QCOMPARE(query.Fields(0).Value().typeId(), int(QMetaType::Double));
                    QCOMPARE(query.Fields(0).AsFloat(), QLocale::c().toDouble(value));
                }
            }
            QCOMPARE(rows, 100);
        }
    }

    // Texts sent as parameters keep their every byte, in a session that talks
    // UTF-8 and in one that talks another character set, with lengths that
    // change from row to row and texts past the long-text mark.
    void textParametersKeepTheirBytes_data() {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QStringList>("texts");
        const QString cyrillic = QString("Замена дисплея, заказ №");
        const QStringList both = {"",
                                  "ж",
                                  cyrillic,
                                  QString(4000, QChar(0x0416)),
                                  QString(4001, QChar(0x0416)),
                                  "a",
                                  cyrillic.repeated(300),
                                  "",
                                  "строка"};
        QTest::newRow("utf8") << "" << (both + QStringList{"😀", QString("😀").repeated(2001), "ё"});
        QTest::newRow("cp1251") << "cp1251" << both;
    }
    void textParametersKeepTheirBytes() {
        QFETCH(QString, charset);
        QFETCH(QStringList, texts);
        Connect(charset);
        connection_.Execute("create table t (kod INT AUTO_INCREMENT PRIMARY KEY, v MEDIUMTEXT NULL)");
        TADOQuery query(&connection_);
        query.SetSQL("select * from t");
        query.Open();
        for (const QString& text : texts) {
            query.Append();
            query.FieldByName("v").SetValue(text);
            query.Post();
        }
        QStringList expected;
        for (const QString& text : texts)
            expected << QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
        QCOMPARE(OnServer("select md5(convert(v using utf8mb4)) from t order by kod"), expected);
        const QVariantList back = Read("select kod, v from t order by kod");
        QCOMPARE(back.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i) QCOMPARE(back[i].toString(), texts[i]);
    }
};

QTEST_GUILESS_MAIN(TOdbcBackendTest)
#include "TOdbcBackendTest.moc"
