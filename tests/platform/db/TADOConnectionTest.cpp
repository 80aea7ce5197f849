/*
 * Exercises opening, closing, failed opening and transactions against SQLite files in a temporary
 * folder and MariaDB databases. The failure cases share OpenError, which turns one attempt to open
 * into a message that the tests search for the expected words and for passwords. The transaction
 * test counts rows through a second connection, since that one sees only what was really
 * committed.
 */
#include "TADOConnection.h"
#include "EDatabaseError.h"
#include "TADOQuery.h"
#include "TBackendKind.h"
#include "TestDatabases.h"
#include "TestQueries.h"

#include <QFileInfo>
#include <QtTest>

using namespace db;

namespace {

// Gives the message of a failed open and an empty string if the open succeeded, so a caller that
// looks for words in it fails in that case too.
QString OpenError(const QString& connectionString) {
    TADOConnection connection;
    connection.SetConnectionString(connectionString);
    try {
        connection.Open();
    } catch (const EDatabaseError& error) {
        // A failed open must leave the connection closed. This text holds none of the words the
        // callers look for, so it makes their checks fail.
        if (connection.Connected()) return "connected after an error";
        return error.Message();
    }
    return QString();
}

int CountRows(TADOConnection& connection) { return testdb::CountRows(connection, "t"); }

}  // namespace

class TADOConnectionTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString Fresh(testdb::TBackendKind kind) { return testdb::FreshDatabaseOfTest(kind, "tadoconnectiontest", dir_); }

private slots:
    void opensEachKind_data() { testdb::AddKindRows(); }
    void opensEachKind() {
        QUARNEL_FETCH_KIND();
        TADOConnection connection;
        connection.SetConnectionString(Fresh(kind));
        // Setting the connection string opens nothing by itself.
        QVERIFY(!connection.Connected());
        connection.Open();
        QVERIFY(connection.Connected());
        connection.Execute("create table t (x int)");
        connection.Close();
        QVERIFY(!connection.Connected());
        // After Close a statement is refused; the connection does not open itself again.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, connection.Execute("select 1"));
    }

    void missingSqliteFileFailsAndStaysMissing() {
        const QString path = dir_.filePath("nowhere/absent.sqlite");
        const QString message = OpenError(testdb::JetConnectionString(path));
        QVERIFY2(message.contains(path), qPrintable(message));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(dir_.filePath("nowhere")));
        // Here the folder exists, so a file could be created, which is what SQLite does by default
        // for a missing one. The path above cannot show this, as its folder is missing.
        const QString beside = dir_.filePath("absent.sqlite");
        QVERIFY(OpenError(testdb::JetConnectionString(beside)).contains(beside));
        QVERIFY(!QFileInfo::exists(beside));
    }

    void fileThatIsNotADatabaseFailsAtOpen() {
        const QString path = dir_.filePath("text.sqlite");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // SQLite does not read a file's header when it opens it, only at first use, so Open has to
        // touch the contents for the error to come this early.
        file.write(QByteArray(4096, 'x'));
        file.close();
        const QString message = OpenError(testdb::JetConnectionString(path));
        QVERIFY2(message.contains("not a database"), qPrintable(message));
    }

    void wrongPasswordMessageHoldsNoPassword() {
        QUARNEL_REQUIRE_MARIADB();
        const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
        const QString wrong = "Wr0ngSecret_" + facts.Password;
        QString text = testdb::MariaDbConnectionString(QString());
        text.replace("PWD=" + facts.Password + ";", "PWD=" + wrong + ";");
        // If the replacement had found nothing, the right password would still be in the string
        // and the test would connect.
        QVERIFY(text.contains(wrong));
        const QString message = OpenError(text);
        QVERIFY2(message.contains("Access denied"), qPrintable(message));
        QVERIFY(!message.contains(wrong));
        QVERIFY(!message.contains(facts.Password));
    }

    void unknownDriverAndProviderAreNamed_data() {
        QTest::addColumn<QString>("connectionString");
        QTest::addColumn<QString>("message");
        QTest::newRow("odbc driver")
            << "Provider=MSDASQL.1;Driver={No Such Driver 9};Extended Properties=\"SERVER=127.0.0.1;UID=u;PWD=pw1;"
               "OPTION=3;\""
            << "No Such Driver 9";
        QTest::newRow("oracle dsn") << "Provider=OraOLEDB.Oracle;Data Source=nosuchdsn;User ID=u;Password=pw2;"
                                    << "Data source name not found";
        QTest::newRow("provider") << "Provider=SQLOLEDB.1;Data Source=x;"
                                  << "SQLOLEDB.1";
        QTest::newRow("no provider") << "Data Source=x;"
                                     << "не указан поставщик";
    }
    void unknownDriverAndProviderAreNamed() {
        QFETCH(QString, connectionString);
        QFETCH(QString, message);
        const QString error = OpenError(connectionString);
        QVERIFY2(error.contains(message), qPrintable(error));
        // The passwords of the first two connection strings, which must not show up in the
        // message.
        QVERIFY(!error.contains("pw1") && !error.contains("pw2"));
    }

    void commitKeepsAndRollbackDrops_data() { testdb::AddKindRows(); }
    void commitKeepsAndRollbackDrops() {
        QUARNEL_FETCH_KIND();
        const QString text = Fresh(kind);
        TADOConnection connection;
        connection.SetConnectionString(text);
        connection.Open();
        connection.Execute("create table t (" + testdb::AutoKey(kind) + ", name VARCHAR(10))");
        // Opened before the first transaction and used through both: a rollback must leave it able
        // to append again.
        TADOQuery query(&connection);
        query.SetSQL("select * from t");
        query.Open();

        connection.BeginTrans();
        QVERIFY(connection.InTransaction());
        query.Append();
        query.FieldByName("name").SetValue("gone");
        query.Post();
        connection.RollbackTrans();
        QVERIFY(!connection.InTransaction());
        QCOMPARE(CountRows(connection), 0);

        connection.BeginTrans();
        query.Append();
        query.FieldByName("name").SetValue("kept");
        query.Post();
        connection.CommitTrans();
        // Has its own session, so it counts the new row only because CommitTrans made it visible
        // to others.
        TADOConnection other;
        other.SetConnectionString(text);
        other.Open();
        QCOMPARE(CountRows(other), 1);

        // Back in auto-commit: the next change is seen at once elsewhere.
        connection.Execute("insert into t (name) values ('auto')");
        QCOMPARE(CountRows(other), 2);

        // A commit without a transaction and a second BeginTrans inside one are both errors;
        // transactions do not nest.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, connection.CommitTrans());
        connection.BeginTrans();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, connection.BeginTrans());
        connection.Execute("insert into t (name) values ('open')");
        connection.Close();  // rolls back
        // Still "kept" and "auto": the row "open" went with the rollback. Closing the connection
        // has closed its query as well.
        QCOMPARE(CountRows(other), 2);
        QVERIFY(!query.Active());
    }
};

QTEST_GUILESS_MAIN(TADOConnectionTest)
#include "TADOConnectionTest.moc"
