#include "TestCluster.h"

#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TServerFactsFile.h"
#include "TestDatabases.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

namespace testcluster {

TClusterFacts ClusterFacts() {
    const TServerFactsFile file =
        TServerFactsFile::Read(qEnvironmentVariable("QUARNEL_TEST_CLUSTER_FACTS"), "QUARNEL_CLUSTER_");
    TClusterFacts facts;
    facts.Host = file.Host;
    facts.Ports = file.Ports;
    facts.User = file.User;
    facts.Password = file.Password;
    facts.Available = !facts.Host.isEmpty() && facts.Ports.size() == 3 && !facts.User.isEmpty();
    return facts;
}

bool RequireCluster() {
    if (ClusterFacts().Available) return true;
    const char* const why = "the test Galera cluster is not running (scripts/test-cluster start)";
    if (qEnvironmentVariable("CI") == "true") {
        QTest::qFail(why, __FILE__, __LINE__);
    } else {
        QTest::qSkip(why, __FILE__, __LINE__);
    }
    return false;
}

QString NodeAttributes(int node, const QString& database) {
    const TClusterFacts f = ClusterFacts();
    Q_ASSERT(node >= 1 && node <= f.Ports.size());
    QString text = QString("SERVER=%1;PORT=%2;").arg(f.Host).arg(f.Ports[node - 1]);
    if (!database.isEmpty()) text += QString("DATABASE=%1;").arg(database);
    return text;
}

QString NodeConnectionString(int node, const QString& database) {
    const TClusterFacts f = ClusterFacts();
    return QString(
               "Provider=MSDASQL.1;Driver={MySQL ODBC 5.1 Driver};Extended Properties=\"%1UID=%2;PWD=%3;OPTION=3;\"")
        .arg(NodeAttributes(node, database), f.User, f.Password);
}

void OnNode(int node, const QString& sql) {
    db::TADOConnection connection;
    connection.SetConnectionString(NodeConnectionString(node, QString()));
    connection.Open();
    connection.Execute(sql);
}

namespace {

qint64 LastCommitted(db::TADOConnection& connection) {
    db::TADOQuery query(&connection);
    query.SetSQL("select variable_value from information_schema.global_status "
                 "where variable_name = 'WSREP_LAST_COMMITTED'");
    query.Open();
    return query.Eof() ? -1 : query.Fields(0).AsString().toLongLong();
}

}  // namespace

void WaitForReplication(int node) {
    db::TADOConnection from;
    from.SetConnectionString(NodeConnectionString(node, QString()));
    from.Open();
    const qint64 committed = LastCommitted(from);
    for (int other = 1; other <= 3; ++other) {
        if (other == node) continue;
        db::TADOConnection connection;
        connection.SetConnectionString(NodeConnectionString(other, QString()));
        connection.Open();
        // What a node has committed it has applied: wait until it has reached `node`'s last commit.
        QDeadlineTimer deadline(30000);
        while (LastCommitted(connection) < committed) {
            if (deadline.hasExpired())
                throw db::EDatabaseError(QString("node %1 did not apply what node %2 committed").arg(other).arg(node));
            QThread::msleep(5);
        }
    }
}

namespace {

void RunClusterScript(const QString& command, int node) {
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUARNEL_BUILD_DIR", qEnvironmentVariable("QUARNEL_BUILD_DIR"));
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(qEnvironmentVariable("QUARNEL_SOURCE_DIR") + "/scripts/test-cluster",
                 {command, QString::number(node)});
    const bool finished = script.waitForFinished(120000);
    if (!finished || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
        throw db::EDatabaseError(
            QString("scripts/test-cluster %1 %2: %3").arg(command).arg(node).arg(QString::fromUtf8(script.readAll())));
}

}  // namespace

void KillNode(int node) { RunClusterScript("kill", node); }
void ReviveNode(int node) { RunClusterScript("revive", node); }

namespace {

void DropClusterDatabase(const QString& name) { OnNode(1, "DROP DATABASE IF EXISTS `" + name + "`"); }

}  // namespace

QStringList GenerateArguments(const QString& database, int rows, int seed, const QString& passwordFile,
                              const QString& adminPasswordFile) {
    const TClusterFacts facts = ClusterFacts();
    return {"generate",
            "--kind",
            "mariadb",
            "--target",
            database,
            "--rows",
            QString::number(rows),
            "--seed",
            QString::number(seed),
            "--force",
            "--host",
            facts.Host,
            "--port",
            QString::number(facts.Ports[0]),
            "--user",
            facts.User,
            "--password-file",
            passwordFile,
            "--admin-password-file",
            adminPasswordFile};
}

void CreateClusterDatabase(const QString& name) {
    testdb::DropAtExit(name, DropClusterDatabase);
    DropClusterDatabase(name);
    OnNode(1, "CREATE DATABASE `" + name + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
    // A connection through another node right away must find it.
    WaitForReplication(1);
}

}  // namespace testcluster
