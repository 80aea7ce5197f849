#include "TPlanFingerprint.h"

#include "EDatabaseError.h"
#include "TestQueries.h"
#include "TransferPlan.h"

namespace testdb {

QStringList PlanFingerprint(db::TADOConnection& connection) {
    QStringList lines;
    for (const TPlanStep& step : TransferPlan()) {
        const QString table = QString(step.Table).toLower();
        try {
            const QVariantList row = Rows(connection, "select count(*), coalesce(sum(kod), 0) from " + table).value(0);
            lines << QString("%1 %2 %3").arg(table, row.value(0).toString(), row.value(1).toString());
        } catch (const db::EDatabaseError&) {
            lines << table + " missing";
        }
    }
    return lines;
}

}  // namespace testdb
