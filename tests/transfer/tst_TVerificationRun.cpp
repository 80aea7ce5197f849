// The check after a run, table by table: what it yields, where it ends, and
// how it stops, against one small generated database checked against itself.

#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TVerificationRun.h"
#include "TVostrelDatabase.h"
#include "TransferPlan.h"
#include "procAdmin.h"

#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <numeric>

using testdb::TBackendKind;
using testdb::TVostrelDatabase;
using testdb::TVostrelShape;

namespace {

std::vector<int> StepNumbers(const std::vector<int>& planIndexes) {
    std::vector<int> numbers;
    for (int index : planIndexes) numbers.push_back(TransferPlan().at(size_t(index)).Number);
    return numbers;
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<int>)

class tst_TVerificationRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void yieldsThePlanUpToTheLastStepThatRan_data();
    void yieldsThePlanUpToTheLastStepThatRan();
    void stopsBetweenTables();
    void failingStatementRaisesFromNext();

private:
    QTemporaryDir dir_;
    db::TADOConnection shop_;
    TTransferSettings settings_;
};

void tst_TVerificationRun::initTestCase() {
    shop_.SetConnectionString(
        TVostrelDatabase::Make(TBackendKind::Sqlite, "shop", dir_, TVostrelShape::Generated(300, 41)));
    shop_.Open();
    settings_.SourceVersion = VersionToNumber(vostrel::NewestVersion);
}

void tst_TVerificationRun::yieldsThePlanUpToTheLastStepThatRan_data() {
    QTest::addColumn<std::vector<int>>("ranIndexes");
    QTest::addColumn<int>("yielded");
    const int planSize = int(TransferPlan().size());
    std::vector<int> every(static_cast<size_t>(planSize));
    std::iota(every.begin(), every.end(), 0);
    QTest::newRow("none ran") << std::vector<int>{} << 0;
    QTest::newRow("the first step") << std::vector<int>{0} << 1;
    QTest::newRow("the first and the fourth") << std::vector<int>{0, 3} << 4;
    QTest::newRow("one in the middle") << std::vector<int>{7} << 8;
    QTest::newRow("every step") << every << planSize;
}

void tst_TVerificationRun::yieldsThePlanUpToTheLastStepThatRan() {
    QFETCH(std::vector<int>, ranIndexes);
    QFETCH(int, yielded);
    const std::vector<int> ran = StepNumbers(ranIndexes);
    const TTransferCheckResult whole = CheckTransfer(shop_, shop_, settings_, nullptr);

    TVerificationRun run(shop_, shop_, settings_, nullptr, ran);
    QCOMPARE(run.RanTotal(), int(ran.size()));
    int index = 0;
    while (const std::optional<TVerificationRun::TCheckedStep> checked = run.Next()) {
        QVERIFY2(index < yielded, qPrintable(checked->Check.Table));
        const TPlanStep& step = TransferPlan().at(size_t(index));
        const TTableCheck& expected = whole.Tables.at(size_t(index));
        QCOMPARE(checked->Step, step.Number);
        QCOMPARE(checked->Ran, std::find(ran.begin(), ran.end(), step.Number) != ran.end());
        QCOMPARE(checked->Check.Table, expected.Table);
        QCOMPARE(checked->Check.State, expected.State);
        QCOMPARE(checked->Check.SourceRows, expected.SourceRows);
        QCOMPARE(checked->Check.DestRows, expected.DestRows);
        QCOMPARE(checked->Check.Matches, expected.Matches);
        QCOMPARE(checked->Check.FirstDifference, expected.FirstDifference);
        ++index;
    }
    QCOMPARE(index, yielded);
    QCOMPARE(run.RanChecked(), int(ran.size()));
    QVERIFY(!run.Next());
}

void tst_TVerificationRun::stopsBetweenTables() {
    TVerificationRun run(shop_, shop_, settings_, nullptr, StepNumbers({0, 1, 2}));
    const std::optional<TVerificationRun::TCheckedStep> first = run.Next();
    QVERIFY(first);
    QCOMPARE(first->Check.Table, TransferPlan().front().Table);
    run.Stop();
    QVERIFY(!run.Next());
    QCOMPARE(run.RanChecked(), 1);
}

// Checked as if a newer version's tables were there, a statement fails.
void tst_TVerificationRun::failingStatementRaisesFromNext() {
    db::TADOConnection old;
    old.SetConnectionString(
        TVostrelDatabase::Make(TBackendKind::Sqlite, "old", dir_, TVostrelShape::Generated(200, 42, "1.129.0")));
    old.Open();
    TTransferSettings newer;
    newer.SourceVersion = 1013900;
    std::vector<int> every;
    for (const TPlanStep& step : TransferPlan()) every.push_back(step.Number);
    TVerificationRun run(old, old, newer, nullptr, every);
    QVERIFY_THROWS_EXCEPTION(db::EDatabaseError, [&] {
        while (run.Next()) {
        }
    }());
    QVERIFY(run.RanChecked() < run.RanTotal());
}

QTEST_GUILESS_MAIN(tst_TVerificationRun)
#include "tst_TVerificationRun.moc"
