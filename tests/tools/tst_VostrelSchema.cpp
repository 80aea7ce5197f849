// The schema on real databases: tables and link columns of a version, the
// field types the value rules depend on, and MariaDB's foreign keys.

#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TVostrelDatabase.h"
#include "TestDatabases.h"
#include "TestQueries.h"
#include "TransferPlan.h"
#include "procAdmin.h"

#include <QTemporaryDir>
#include <QtTest>

using testdb::TVostrelDatabase;
using testdb::TVostrelShape;

namespace {

QStringList ColumnsOf(db::TADOConnection& connection, const QString& table) {
    db::TADOQuery query(&connection);
    query.SetSQL("select * from " + table + " where kod=0");
    query.Open();
    QStringList names;
    for (int i = 0; i < query.FieldCount(); ++i) names << query.Fields(i).FieldName().toLower();
    return names;
}

db::TFieldType TypeOf(db::TADOConnection& connection, const QString& table, const QString& column) {
    db::TADOQuery query(&connection);
    query.SetSQL("select " + column + " from " + table + " where kod=0");
    query.Open();
    return query.Fields(0).DataType();
}

}  // namespace

class tst_VostrelSchema : public QObject {
    Q_OBJECT

private slots:
    void createsTheTablesAndLinksOfTheVersion_data();
    void createsTheTablesAndLinksOfTheVersion();
    void fieldTypesAreThoseTheValueRulesJudge_data();
    void fieldTypesAreThoseTheValueRulesJudge();
    void foreignKeysOnlyWhereTheProductKeepsThem_data();
    void foreignKeysOnlyWhereTheProductKeepsThem();
    void planOrderDeletesRunOnAFilledDatabaseWithForeignKeys();
    void catalogueAndPlanAgree();

private:
    QTemporaryDir dir_;
};

void tst_VostrelSchema::createsTheTablesAndLinksOfTheVersion_data() {
    testdb::AddKindColumn();
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("optional");
    QTest::addColumn<bool>("foreignKeys");
    using testdb::TBackendKind;
    testdb::KindRow(TBackendKind::Sqlite, "newest") << "1.139.0" << true << false;
    testdb::KindRow(TBackendKind::Sqlite, "1.129 without optional") << "1.129.0" << false << false;
    testdb::KindRow(TBackendKind::Sqlite, "1.136 (KodPoint of Kassa, no KodPayForm)") << "1.136.0" << true << false;
    testdb::KindRow(TBackendKind::MariaDb, "newest with fk") << "1.139.0" << true << true;
    testdb::KindRow(TBackendKind::MariaDb, "newest") << "1.139.0" << true << false;
    testdb::KindRow(TBackendKind::MariaDb, "1.129 with fk") << "1.129.0" << true << true;
    testdb::KindRow(TBackendKind::MariaDb, "1.130 without optional") << "1.130.0" << false << false;
}

void tst_VostrelSchema::createsTheTablesAndLinksOfTheVersion() {
    QUARNEL_FETCH_KIND();
    QFETCH(QString, version);
    QFETCH(bool, optional);
    QFETCH(bool, foreignKeys);
    TVostrelShape shape = TVostrelShape::Empty(version);
    shape.Optional = optional;
    shape.ForeignKeys = foreignKeys;
    db::TADOConnection connection;
    connection.SetConnectionString(TVostrelDatabase::Make(kind, "tst_vostrelschema_tables", dir_, shape));
    connection.Open();

    const qint32 number = VersionToNumber(version);
    int tables = 0;
    for (const TPlanStep& step : TransferPlan()) {
        // The transfer's own form: lower-cased and unquoted.
        const QString table = QString(step.Table).toLower();
        const bool wanted = PassesGate(step.Gate, number) && (optional || !step.Probe);
        QCOMPARE(testdb::Answers(connection, "select kod from " + table + " where kod=0"), wanted);
        if (!wanted) continue;
        ++tables;
        const QStringList columns = ColumnsOf(connection, table);
        QVERIFY2(columns.contains("kod"), qPrintable(table));
        for (const TPlanLink& link : step.Links)
            QVERIFY2(columns.contains(QString(link.Column).toLower()) == PassesGate(link.Gate, number),
                     qPrintable(table + "." + link.Column));
        for (const char* selfLink : step.SelfLinks) QVERIFY(columns.contains(QString(selfLink).toLower()));
    }
    if (optional && number > 1013899) QCOMPARE(tables, 52);
    QCOMPARE(testdb::Value(connection, "select count(*) from system").toInt(), 1);
    QCOMPARE(ReadDatabaseVersion(&connection), version);

    // The columns the start-up library reads.
    for (const char* column : {"kod", "name", "passwordhash", "kodusergroup", "kodmaster"})
        QVERIFY(ColumnsOf(connection, "spusers").contains(column));
    for (const char* column : {"kod", "name", "isadmin"})
        QVERIFY(ColumnsOf(connection, "spusersgroup").contains(column));

    // kod is the database's own: a row without it gets a key.
    connection.Execute("insert into client (name) values ('Иванов Иван Иванович')");
    QVERIFY(testdb::Value(connection, "select max(kod) from client").toInt() > 0);
}

void tst_VostrelSchema::fieldTypesAreThoseTheValueRulesJudge_data() { testdb::AddKindRows(); }

void tst_VostrelSchema::fieldTypesAreThoseTheValueRulesJudge() {
    QUARNEL_FETCH_KIND();
    db::TADOConnection connection;
    connection.SetConnectionString(
        TVostrelDatabase::Make(kind, "tst_vostrelschema_types", dir_, TVostrelShape::Empty("1.139.0")));
    connection.Open();

    QVERIFY(db::IsDateKind(TypeOf(connection, "basa", "DataGotovPre")));
    // Basa's empty texts become NULL only in fields of these two types.
    const db::TFieldType text = TypeOf(connection, "basa", "ClientName");
    QVERIFY2(text == db::ftString || text == db::ftWideString, qPrintable(QString::number(text)));
    QCOMPARE(TypeOf(connection, "basa", "IMEI"), db::ftFixedChar);
    QCOMPARE(TypeOf(connection, "basa", "Note"), db::ftMemo);
    QVERIFY(db::IsFloatKind(TypeOf(connection, "basa", "Summa")));
    QCOMPARE(TypeOf(connection, "basaparts", "Quantity"), db::ftFloat);
    QVERIFY(db::IsIntegerKind(TypeOf(connection, "basa", "KodClient")));
    const db::TFieldType flag = TypeOf(connection, "basa", "IsIssued");
    QVERIFY2(flag == db::ftBoolean || db::IsIntegerKind(flag), qPrintable(QString::number(flag)));
}

void tst_VostrelSchema::foreignKeysOnlyWhereTheProductKeepsThem_data() {
    QTest::addColumn<bool>("foreignKeys");
    QTest::newRow("with --fk") << true;
    QTest::newRow("without") << false;
}

void tst_VostrelSchema::foreignKeysOnlyWhereTheProductKeepsThem() {
    QFETCH(bool, foreignKeys);
    QUARNEL_REQUIRE_MARIADB();
    TVostrelShape shape = TVostrelShape::Empty("1.139.0");
    shape.ForeignKeys = foreignKeys;
    db::TADOConnection connection;
    connection.SetConnectionString(
        TVostrelDatabase::Make(testdb::TBackendKind::MariaDb, "tst_vostrelschema_fk", shape));
    connection.Open();
    const QList<QVariantList> keys =
        testdb::Rows(connection,
                     "select k.TABLE_NAME, k.COLUMN_NAME, k.REFERENCED_TABLE_NAME, r.DELETE_RULE "
                     "from information_schema.KEY_COLUMN_USAGE k join information_schema.REFERENTIAL_CONSTRAINTS r "
                     "on r.CONSTRAINT_SCHEMA = k.CONSTRAINT_SCHEMA and r.CONSTRAINT_NAME = k.CONSTRAINT_NAME "
                     "where k.CONSTRAINT_SCHEMA = 'tst_vostrelschema_fk'");
    if (!foreignKeys) {
        QCOMPARE(keys.size(), 0);
        return;
    }
    QSet<QString> constrained;
    for (const QVariantList& key : keys) {
        QCOMPARE(key[3].toString(), QString("SET NULL"));
        constrained << key[0].toString().toLower() + "." + key[1].toString().toLower();
    }
    for (const char* column : {"client.kodgrup", "basa.kodclient", "basaparts.kodbasa", "kassa.kodpayform",
                               "partsnakladcon.kodnakl", "skladbasahistoryequip.kodskladbasahistory"})
        QVERIFY2(constrained.contains(column), column);
    // Links that hold 0 on purpose, self-links, and PartsNaklad's links into itself.
    for (const char* column :
         {"basa.kodpartsnaklad", "basa.kodmaster", "basa.kodmaster1", "basa.kodmaster2", "basazakazparts.kodclient",
          "basazakazparts.kodclientzakaz", "clientgrup.root", "partsnaklad.kodnak1", "partsnaklad.kodnak2"})
        QVERIFY2(!constrained.contains(column), column);

    QVERIFY_THROWS_EXCEPTION(db::EDatabaseError, connection.Execute("insert into basa (KodClient) values (12345)"));
}

// A transfer empties the tables in plan order, referred tables first, so on a
// filled destination with foreign keys each delete must leave the rows that
// still refer to it standing; a run of only the reference tables keeps the
// other tables' rows.
void tst_VostrelSchema::planOrderDeletesRunOnAFilledDatabaseWithForeignKeys() {
    QUARNEL_REQUIRE_MARIADB();
    TVostrelShape shape = TVostrelShape::Generated(3000, 5, "1.139.0");
    shape.ForeignKeys = true;
    db::TADOConnection connection;
    connection.SetConnectionString(
        TVostrelDatabase::Make(testdb::TBackendKind::MariaDb, "tst_vostrelschema_delete", shape));
    connection.Open();
    const qint64 basaRows = testdb::Value(connection, "select count(*) from basa").toLongLong();
    QVERIFY(testdb::Value(connection, "select count(*) from basa where KodClient is not null").toLongLong() > 0);

    for (const TPlanStep& step : TransferPlan())
        if (!step.Full) connection.Execute("delete from " + QString(step.Table).toLower());
    QCOMPARE(testdb::Value(connection, "select count(*) from basa").toLongLong(), basaRows);
    QCOMPARE(testdb::Value(connection, "select count(*) from basa where KodClient is not null").toLongLong(), 0);

    for (const TPlanStep& step : TransferPlan())
        if (step.Full) connection.Execute("delete from " + QString(step.Table).toLower());
    QCOMPARE(testdb::Value(connection, "select count(*) from basa").toLongLong(), 0);
}

void tst_VostrelSchema::catalogueAndPlanAgree() {
    QCOMPARE(vostrel::DataColumnCatalogue().size(), TransferPlan().size());
    vostrel::TSchemaOptions options;
    options.Version = VersionToNumber("1.139.0");
    const std::vector<vostrel::TSchemaTable> tables = vostrel::BuildSchema(options);
    QCOMPARE(tables.size(), TransferPlan().size());
}

QTEST_GUILESS_MAIN(tst_VostrelSchema)
#include "tst_VostrelSchema.moc"
