#include "TBackendKind.h"

#include "TestDatabases.h"

namespace testdb {

const QList<TBackendKind>& BackendKinds() {
    static const QList<TBackendKind> kinds = {TBackendKind::Sqlite, TBackendKind::MariaDb};
    return kinds;
}

QString KindName(TBackendKind kind) { return kind == TBackendKind::MariaDb ? "mariadb" : "sqlite"; }

void AddKindColumn() { QTest::addColumn<TBackendKind>("kind"); }

void AddKindRows() {
    AddKindColumn();
    for (TBackendKind kind : BackendKinds()) KindRow(kind);
}

QTestData& KindRow(TBackendKind kind, const QString& detail) {
    const QString name = detail.isEmpty() ? KindName(kind) : KindName(kind) + "/" + detail;
    return QTest::newRow(qPrintable(name)) << kind;
}

bool RequireKind(TBackendKind kind) { return kind != TBackendKind::MariaDb || RequireMariaDb(); }

QString AutoKey(TBackendKind kind, const QString& column) {
    return column +
           (kind == TBackendKind::MariaDb ? " INT AUTO_INCREMENT PRIMARY KEY" : " INTEGER PRIMARY KEY AUTOINCREMENT");
}

}  // namespace testdb
