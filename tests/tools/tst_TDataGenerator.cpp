// Generated databases: the same rows for the same seed, spread as in a shop,
// with the references and values a transfer has to cope with.

#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TVostrelDatabase.h"
#include "TestDatabases.h"
#include "TestQueries.h"
#include "TransferPlan.h"

#include <QTemporaryDir>
#include <QtTest>

using testdb::TBackendKind;
using testdb::TVostrelDatabase;
using testdb::TVostrelShape;

namespace {

// Every cell of every table, in key order.
QStringList Dump(db::TADOConnection& connection) {
    QStringList lines;
    for (const TPlanStep& step : TransferPlan()) {
        db::TADOQuery query(&connection);
        query.SetSQL("select * from " + QString(step.Table).toLower() + " order by kod");
        query.Open();
        const int rows = query.RecordCount();
        for (int row = 0; row < rows; ++row) {
            QStringList cells;
            for (int column = 0; column < query.FieldCount(); ++column)
                cells << (query.CellValue(row, column).isNull() ? "NULL" : query.CellDisplayText(row, column));
            lines << QString(step.Table) + ": " + cells.join("|");
        }
    }
    return lines;
}

}  // namespace

class tst_TDataGenerator : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameSeedSameRows();
    void rowsAreSpreadAsInAShop();
    void linksHoldValidZeroNullAndDanglingKeys();
    void selfLinksFormTreesSeveralLevelsDeep();
    void partsNakladLinksPointToLargerAndSmallerKeys();
    void basaHoldsTheValuesTheRulesChange();
    void keysHaveGaps();
    void cleanDataHasOnlyValidLinks();
    void foreignKeysGetValidKeysOrNull();

private:
    QTemporaryDir dir_;
    db::TADOConnection shop_;  // 20,000 rows, seed 3
};

void tst_TDataGenerator::initTestCase() {
    shop_.SetConnectionString(
        TVostrelDatabase::Make(TBackendKind::Sqlite, "shop", dir_, TVostrelShape::Generated(20000, 3, "1.139.0")));
    shop_.Open();
}

void tst_TDataGenerator::sameSeedSameRows() {
    db::TADOConnection first, second, other;
    first.SetConnectionString(
        TVostrelDatabase::Make(TBackendKind::Sqlite, "first", dir_, TVostrelShape::Generated(4000, 11, "1.139.0")));
    second.SetConnectionString(
        TVostrelDatabase::Make(TBackendKind::Sqlite, "second", dir_, TVostrelShape::Generated(4000, 11, "1.139.0")));
    other.SetConnectionString(
        TVostrelDatabase::Make(TBackendKind::Sqlite, "other", dir_, TVostrelShape::Generated(4000, 12, "1.139.0")));
    first.Open();
    second.Open();
    other.Open();
    const QStringList rows = Dump(first);
    QVERIFY(rows.size() > 3500);
    QCOMPARE(Dump(second), rows);
    QVERIFY(Dump(other) != rows);
}

void tst_TDataGenerator::rowsAreSpreadAsInAShop() {
    qint64 total = 0;
    for (const TPlanStep& step : TransferPlan())
        total += testdb::Number(shop_, "select count(*) from " + QString(step.Table).toLower());
    QVERIFY2(total > 19000 && total < 22000, qPrintable(QString::number(total)));
    qint64 large = 0;
    for (const char* table : {"basa", "basaparts", "kassa", "partsnakladcon", "tablelog"}) {
        const qint64 rows = testdb::Number(shop_, QString("select count(*) from ") + table);
        QVERIFY2(rows > 2000, table);
        large += rows;
    }
    QVERIFY(large > total * 7 / 10);
    QCOMPARE(testdb::Number(shop_, "select count(*) from system where Ver = '1.139.0'"), 1);
}

void tst_TDataGenerator::linksHoldValidZeroNullAndDanglingKeys() {
    const qint64 rows = testdb::Number(shop_, "select count(*) from kassa");
    const qint64 valid =
        testdb::Number(shop_, "select count(*) from kassa where KodClient in (select kod from client)");
    const qint64 zero = testdb::Number(shop_, "select count(*) from kassa where KodClient = 0");
    const qint64 null = testdb::Number(shop_, "select count(*) from kassa where KodClient is null");
    QVERIFY(valid > rows * 9 / 10);
    QVERIFY(zero > 0);
    QVERIFY(null > 0);
    QVERIFY(rows - valid - zero - null > 0);  // dangling
}

void tst_TDataGenerator::selfLinksFormTreesSeveralLevelsDeep() {
    for (const char* table : {"clientgrup", "partsgrup", "servicegrup", "typephone"}) {
        QHash<qint64, QVariant> parent;
        for (const QVariantList& row : testdb::Rows(shop_, QString("select kod, root from ") + table))
            parent[row[0].toLongLong()] = row[1];
        int deepest = 0;
        int roots = 0;
        for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
            if (!it.value().isNull() && it.value().toLongLong() == 0) ++roots;
            int depth = 0;
            for (QVariant up = it.value(); parent.contains(up.toLongLong()) && depth < 100;
                 up = parent[up.toLongLong()])
                ++depth;
            deepest = std::max(deepest, depth);
        }
        QVERIFY2(roots > 0, table);
        QVERIFY2(deepest >= 3 && deepest < 100, qPrintable(QString("%1: %2").arg(table).arg(deepest)));
    }
}

void tst_TDataGenerator::partsNakladLinksPointToLargerAndSmallerKeys() {
    for (const char* column : {"kodnak1", "kodnak2"}) {
        const QString valid = QString(" and %1 in (select kod from partsnaklad)").arg(column);
        QVERIFY(testdb::Number(shop_, QString("select count(*) from partsnaklad where %1 > kod").arg(column) + valid) >
                0);
        QVERIFY(testdb::Number(shop_, QString("select count(*) from partsnaklad where %1 < kod").arg(column) + valid) >
                0);
    }
}

void tst_TDataGenerator::basaHoldsTheValuesTheRulesChange() {
    QVERIFY(testdb::Number(shop_, "select count(*) from basa where DataGotovPre = '1899-12-30 00:00:00'") > 0);
    QVERIFY(testdb::Number(shop_, "select count(*) from basa where DataGotovPre < '1899-12-30'") > 0);
    QVERIFY(testdb::Number(shop_, "select count(*) from basa where DataGotovPre > '2016-01-01'") > 0);
    QVERIFY(testdb::Number(shop_, "select count(*) from basa where DataGotovPre is null") > 0);
    for (const char* column : {"ClientName", "IMEI", "Note"})
        QVERIFY2(testdb::Number(shop_, QString("select count(*) from basa where %1 = ''").arg(column)) > 0, column);
    QVERIFY(testdb::Number(shop_, "select count(*) from client where Phone2 = ''") > 0);
    // Basa's legitimate 0 links.
    QVERIFY(testdb::Number(shop_, "select count(*) from basa where KodPartsNaklad = 0") > 0);
}

void tst_TDataGenerator::keysHaveGaps() {
    for (const char* table : {"basa", "client", "partsnaklad"}) {
        const QList<QVariantList> range =
            testdb::Rows(shop_, QString("select min(kod), max(kod), count(*) from ") + table);
        QVERIFY2(range[0][1].toLongLong() - range[0][0].toLongLong() + 1 > range[0][2].toLongLong(), table);
    }
}

void tst_TDataGenerator::cleanDataHasOnlyValidLinks() {
    TVostrelShape shape = TVostrelShape::Generated(3000, 4, "1.139.0");
    shape.Rows->BadLinkShare = 0.0;
    shape.Rows->Anomalies = false;
    db::TADOConnection clean;
    clean.SetConnectionString(TVostrelDatabase::Make(TBackendKind::Sqlite, "clean", dir_, shape));
    clean.Open();
    QCOMPARE(testdb::Number(clean, "select count(*) from kassa where KodClient not in (select kod from client)"
                                   " or KodClient is null"),
             0);
    QCOMPARE(testdb::Number(clean, "select count(*) from basa where DataGotovPre <= '1899-12-30 00:00:00'"), 0);
    QCOMPARE(testdb::Number(clean, "select count(*) from basa where ClientName = ''"), 0);
    QCOMPARE(testdb::Number(clean, "select max(kod) from basa"), testdb::Number(clean, "select count(*) from basa"));
}

void tst_TDataGenerator::foreignKeysGetValidKeysOrNull() {
    QUARNEL_REQUIRE_MARIADB();
    // The server would refuse any other value: the whole database must go in.
    TVostrelShape shape = TVostrelShape::Generated(3000, 6, "1.139.0");
    shape.ForeignKeys = true;
    db::TADOConnection constrained;
    constrained.SetConnectionString(TVostrelDatabase::Make(TBackendKind::MariaDb, "tst_tdatagenerator_fk", shape));
    constrained.Open();
    QVERIFY(testdb::Number(constrained, "select count(*) from information_schema.REFERENTIAL_CONSTRAINTS"
                                        " where CONSTRAINT_SCHEMA = database() and lower(TABLE_NAME) = 'kassa'") > 0);
    QVERIFY(testdb::Number(constrained, "select count(*) from kassa") > 300);
    QVERIFY(testdb::Number(constrained, "select count(*) from kassa where KodClient is null") > 0);
    QCOMPARE(testdb::Number(constrained, "select count(*) from kassa k left join client c on c.kod = k.KodClient"
                                         " where k.KodClient is not null and c.kod is null"),
             0);
    // Unconstrained links still hold 0.
    QVERIFY(testdb::Number(constrained, "select count(*) from basa where kodmaster1 = 0") > 0);
}

QTEST_GUILESS_MAIN(tst_TDataGenerator)
#include "tst_TDataGenerator.moc"
