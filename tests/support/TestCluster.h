#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Where tests find the throwaway Galera cluster of scripts/test-cluster,
// whose facts file QUARNEL_TEST_CLUSTER_FACTS names: three nodes on
// 127.0.0.1, numbered 1 to 3. Each test makes its own databases on it.
// The tests of a node's write-set limits change node 3's global settings
// for a while: other tests write through nodes 1 and 2 only.
namespace testcluster {

struct TClusterFacts {
    bool Available = false;
    QString Host;
    QList<int> Ports;  // of nodes 1, 2 and 3
    QString User;
    QString Password;
};

TClusterFacts ClusterFacts();

// True when the cluster is there. Otherwise the calling test is skipped, or
// failed when CI=true: scripts/test starts the cluster for every CI run.
bool RequireCluster();

// The connection string of database `database` ("" for none) through `node`,
// exactly as the program builds it for a MySQL server.
QString NodeConnectionString(int node, const QString& database);
// The ODBC attribute text "SERVER=…;PORT=…;DATABASE=…;" of the same.
QString NodeAttributes(int node, const QString& database);

// Drops and creates database `name` through node 1 and waits until every
// node has it. It is dropped again when the test program ends.
void CreateClusterDatabase(const QString& name);

// The arguments of vostrel-db that generate database `database` (made by
// CreateClusterDatabase) through node 1: `rows` rows from `seed`, the server's
// password read from `passwordFile`, the administrator's kept in `adminPasswordFile`.
QStringList GenerateArguments(const QString& database, int rows, int seed, const QString& passwordFile,
                              const QString& adminPasswordFile);

// Runs `sql` through `node`, outside any database.
void OnNode(int node, const QString& sql);

// Kills `node` at once, as a crash would (scripts/test-cluster kill), and
// brings it back until all three are synced again (revive); either raises
// EDatabaseError with the script's output when it fails. While a node is
// down, the other test programs of the cluster wait (their tests share one
// RESOURCE_LOCK).
void KillNode(int node);
void ReviveNode(int node);

// Waits until every node has applied what `node` committed so far, so a read
// through another node sees it; raises EDatabaseError after 30 seconds.
void WaitForReplication(int node);

}  // namespace testcluster

// Use at the top of a test function that needs the cluster.
#define QUARNEL_REQUIRE_CLUSTER()                   \
    do {                                            \
        if (!testcluster::RequireCluster()) return; \
    } while (0)
