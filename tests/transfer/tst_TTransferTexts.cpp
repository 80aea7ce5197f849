#include "TStepErrorTally.h"
#include "TStrings.h"
#include "TTransferTexts.h"
#include "TransferPlan.h"

#include <QtTest>
#include <limits>

namespace {

// Every status text set, in order.
class TStatusTexts : public TStatusText {
public:
    void SetSimpleText(const QString& text) override { Texts << text; }
    QString SimpleText() const override { return Texts.isEmpty() ? QString() : Texts.last(); }
    QStringList Texts;
};

const TPlanStep& Step(int number) { return TransferPlan().at(size_t(number - 1)); }

}  // namespace

// The texts of a run and the error tally, as adapters over its events.
class tst_TTransferTexts : public QObject {
    Q_OBJECT
private slots:
    void statusFollowsRowsOnly();
    void progressTextWritesEveryDigit_data();
    void progressTextWritesEveryDigit();
    void unsetSinksDropTheirLines();
    void tallyCountsPerStep();
};

// Only a row moves the status text; every other event leaves it as it was,
// and the end of the run, however it ended, empties it.
void tst_TTransferTexts::statusFollowsRowsOnly() {
    TStringList log;
    TStringList errors;
    TStatusTexts status;
    TTransferTexts texts(&log, &errors, &status);
    texts.RunStarts();
    texts.ProbeStarts("SpMol");
    texts.TableProbed("SpMol", true);
    texts.StepRuns(Step(48));
    texts.TableStarts("spmol");
    QVERIFY(status.Texts.isEmpty());
    texts.RowStarts("spmol", 1, 12);
    texts.ErrorLine(TErrorKind::Error, "одна");
    texts.LogLine("строка", TLogStamp::Stamped);
    texts.LogLine("строка", TLogStamp::Plain);
    texts.RowStarts("spmol", 12, 12);
    texts.TableEnds("spmol");
    texts.StepSkipped(Step(49));
    QCOMPARE(status.Texts, (QStringList{"Экспорт таблицы spmol: 1 из 12", "Экспорт таблицы spmol: 12 из 12"}));
    texts.RunEnds(std::nullopt);
    QCOMPARE(status.Texts.last(), QString());
    QCOMPARE(log.Lines().size(), 6);
    QCOMPARE(errors.Lines(), QStringList{"Ошибка: одна"});
}

// The row numbers are written digit by digit: every position, the largest
// row count a table can have, and a sign.
void tst_TTransferTexts::progressTextWritesEveryDigit_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<qint64>("row");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << "basa" << qint64(0) << qint64(0) << "Экспорт таблицы basa: 0 из 0";
    QTest::newRow("one digit of ten") << "basa" << qint64(9) << qint64(10) << "Экспорт таблицы basa: 9 из 10";
    QTest::newRow("every digit") << "partsnaklad" << qint64(1234567890) << qint64(9876543210)
                                 << "Экспорт таблицы partsnaklad: 1234567890 из 9876543210";
    QTest::newRow("largest int") << "spmol" << qint64(2147483647) << qint64(2147483647)
                                 << "Экспорт таблицы spmol: 2147483647 из 2147483647";
    QTest::newRow("negative, widest") << "t" << std::numeric_limits<qint64>::min() << qint64(-1)
                                      << "Экспорт таблицы t: -9223372036854775808 из -1";
    QTest::newRow("no table name") << "" << qint64(100) << qint64(100) << "Экспорт таблицы : 100 из 100";
}

void tst_TTransferTexts::progressTextWritesEveryDigit() {
    QFETCH(QString, table);
    QFETCH(qint64, row);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    QCOMPARE(RowProgressText(table, row, total), text);
}

void tst_TTransferTexts::unsetSinksDropTheirLines() {
    TStringList log;
    TTransferTexts texts(&log, nullptr);
    log.Add("от прошлого экспорта");
    texts.RunStarts();
    texts.ErrorLine(TErrorKind::Compatibility, "обнуляется");
    texts.RowStarts("units", 1, 1);
    texts.TableEnds("units");
    texts.RunEnds(TTransferOutcome::Completed);
    QCOMPARE(log.Lines(), QStringList{"Перенос данных таблицы завершен."});

    TStringList errors;
    TTransferTexts errorsOnly(nullptr, &errors);
    errorsOnly.TableStarts("units");
    errorsOnly.LogLine("строка", TLogStamp::Stamped);
    errorsOnly.ErrorLine(TErrorKind::Compatibility, "обнуляется");
    QCOMPARE(errors.Lines(), QStringList{"Совместимость: обнуляется"});
}

// Errors and notices belong to the step that ran when they came; before the
// first step they count for none, and a new run starts from nothing.
void tst_TTransferTexts::tallyCountsPerStep() {
    TStepErrorTally tally;
    tally.RunStarts();
    tally.ErrorLine(TErrorKind::Error, "до первого шага");
    tally.StepRuns(Step(3));
    tally.ErrorLine(TErrorKind::Error, "a");
    tally.ErrorLine(TErrorKind::Compatibility, "b");
    tally.ErrorLine(TErrorKind::Error, "c");
    tally.StepSkipped(Step(4));
    tally.StepRuns(Step(5));
    tally.ErrorLine(TErrorKind::Compatibility, "d");
    QCOMPARE(tally.Counts(3).Errors, 2);
    QCOMPARE(tally.Counts(3).Notices, 1);
    QCOMPARE(tally.Counts(4).Errors + tally.Counts(4).Notices, 0);
    QCOMPARE(tally.Counts(5).Errors, 0);
    QCOMPARE(tally.Counts(5).Notices, 1);

    tally.RunStarts();
    tally.ErrorLine(TErrorKind::Error, "новый экспорт, до первого шага");
    QCOMPARE(tally.Counts(3).Errors, 0);
    QCOMPARE(tally.Counts(5).Notices, 0);
}

QTEST_APPLESS_MAIN(tst_TTransferTexts)
#include "tst_TTransferTexts.moc"
