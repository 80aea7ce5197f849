// Reading one long text through the data layer against reading the same
// bytes as a blob, which the driver hands over in pieces of no conversion.
// Each value is read three times; the best read counts. A text read that
// grows with the square of its length shows as a ratio rising with the size.
#include "BenchSupport.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TestDatabases.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace {

double BestRead(db::TADOConnection& connection, const QString& sql, qsizetype expected) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        db::TADOQuery query(&connection);
        query.SetSQL(sql);
        QElapsedTimer timer;
        timer.start();
        query.Open();
        const qsizetype size = query.Fields(0).DataType() == db::ftBlob ? query.Fields(0).Value().toByteArray().size()
                                                                        : query.Fields(0).AsString().toUtf8().size();
        best = std::min(best, bench::Seconds(timer));
        if (size != expected) bench::Fail(QString("read %1 bytes of %2").arg(size).arg(expected));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsEmpty("QUARNEL_TEST_DB_FACTS"))
        qputenv("QUARNEL_TEST_DB_FACTS", (QCoreApplication::applicationDirPath() + "/../test-db/facts.env").toUtf8());
    try {
        if (!testdb::MariaDbFacts().Available)
            bench::Fail("the test MariaDB server is not running (scripts/test-db start)");
        const QString name = "bench_odbc_long_text";
        testdb::DropAtExit(name);
        db::TADOConnection connection;
        bench::Connect(connection, testdb::MariaDbConnectionString(QString()));
        connection.Execute("set global max_allowed_packet = 67108864");
        connection.Close();
        testdb::CreateMariaDbDatabase(name);
        bench::Connect(connection, testdb::MariaDbConnectionString(name));
        connection.Execute("create table t (kod INT PRIMARY KEY, body LONGTEXT)");
        std::printf("%10s %12s %12s %8s\n", "MiB", "text s", "blob s", "ratio");
        for (const int mebibytes : {1, 4, 16}) {
            const qint64 bytes = qint64(mebibytes) * 1024 * 1024;
            connection.Execute("delete from t");
            connection.Execute(QString("insert into t values (1, repeat('Ремонт 0123456789 ', %1))").arg(bytes / 24));
            const qsizetype size = (bytes / 24) * 24;
            const double text = BestRead(connection, "select body from t", size);
            const double blob = BestRead(connection, "select cast(body as binary) from t", size);
            std::printf("%10d %12.3f %12.3f %8.2f\n", mebibytes, text, blob, text / blob);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_odbc_long_text: %s\n", error.what());
        return 1;
    }
    return 0;
}
