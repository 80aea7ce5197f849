#include "TTransferProgress.h"

#include <QtTest>

namespace {

QString Status(const QString& table, qint64 row, qint64 total)
{
    return QString("Экспорт таблицы %1: %2 из %3").arg(table).arg(row).arg(total);
}

}  // namespace

// The progress model over a whole run and the redraw throttle, with the
// clock given by the test.
class tst_TTransferProgress : public QObject {
    Q_OBJECT
private slots:
    void rowsAdvanceOverTheWholeRun();
    void engineTotalReplacesThePlannedOne();
    void tableMissingFromThePlanIsAdded();
    void otherTextsAreIgnored();
    void etaFallsAtASteadyRate();
    void rateFollowsRecentRows();
    void finishedRunIsWhole();
    void throttleKeepsToThirtyASecond();
    void throttleRedrawsTwiceASecondWithoutChange();
    void durationText_data();
    void durationText();
};

void tst_TTransferProgress::rowsAdvanceOverTheWholeRun()
{
    TTransferProgress progress({{"clientgrup", 10}, {"client", 0}, {"basa", 90}});
    progress.Start(0);
    QCOMPARE(progress.RowsTotal(), 100);
    QCOMPARE(progress.RowsDone(), 0);

    QVERIFY(progress.TakeStatusText(Status("clientgrup", 1, 10), 10));
    QCOMPARE(progress.RowsDone(), 0);   // row 1 is about to be copied
    QVERIFY(progress.TakeStatusText(Status("clientgrup", 10, 10), 20));
    QCOMPARE(progress.RowsDone(), 9);
    // client had no rows and never showed; basa's first row closes both tables before it.
    QVERIFY(progress.TakeStatusText(Status("basa", 31, 90), 30));
    QCOMPARE(progress.RowsDone(), 10 + 30);
    QCOMPARE(progress.Fraction(), 0.4);
    QCOMPARE(progress.StatusText(), Status("basa", 31, 90));
}

void tst_TTransferProgress::engineTotalReplacesThePlannedOne()
{
    TTransferProgress progress({{"equip", 50}, {"repair", 50}});
    progress.Start(0);
    progress.TakeStatusText(Status("equip", 1, 20), 1);
    QCOMPARE(progress.RowsTotal(), 70);
    progress.TakeStatusText(Status("repair", 1, 50), 2);
    QCOMPARE(progress.RowsDone(), 20);
}

void tst_TTransferProgress::tableMissingFromThePlanIsAdded()
{
    TTransferProgress progress({{"units", 4}});
    progress.Start(0);
    progress.TakeStatusText(Status("units", 3, 4), 1);
    progress.TakeStatusText(Status("sppolomka", 2, 6), 2);
    QCOMPARE(progress.RowsTotal(), 10);
    QCOMPARE(progress.RowsDone(), 4 + 1);
}

void tst_TTransferProgress::otherTextsAreIgnored()
{
    TTransferProgress progress({{"units", 4}});
    progress.Start(0);
    QVERIFY(!progress.TakeStatusText(QString(), 1));
    QVERIFY(!progress.TakeStatusText("Перенос данных таблицы units", 1));
    QCOMPARE(progress.RowsDone(), 0);
    QVERIFY(progress.StatusText().isEmpty());
}

void tst_TTransferProgress::etaFallsAtASteadyRate()
{
    // 1000 rows, one every 10 ms: 100 rows a second, ten seconds in all.
    TTransferProgress progress({{"basa", 1000}});
    progress.Start(0);
    QVERIFY(!progress.SecondsLeft(0));
    std::optional<qint64> previous;
    int falls = 0;
    for (qint64 row = 1; row <= 1000; ++row) {
        const qint64 now = row * 10;
        progress.TakeStatusText(Status("basa", row, 1000), now);
        if (now % 1000 != 0) continue;
        const std::optional<qint64> left = progress.SecondsLeft(now);
        QVERIFY2(left, qPrintable(QString("no estimate at %1 ms").arg(now)));
        QVERIFY(qAbs(*progress.RowsPerSecond(now) - 100.0) < 3.0);
        QVERIFY(qAbs(*left - (10 - now / 1000)) <= 1);
        if (previous) {
            QVERIFY2(*left < *previous, qPrintable(QString("%1 s left after %2 s").arg(*left).arg(*previous)));
            ++falls;
        }
        previous = left;
    }
    QCOMPARE(falls, 9);
}

void tst_TTransferProgress::rateFollowsRecentRows()
{
    TTransferProgress progress({{"basa", 100000}});
    progress.Start(0);
    // Ten seconds at 1000 rows a second, then ten at 100.
    qint64 row = 1;
    for (qint64 now = 1; now <= 10000; ++now, ++row) progress.TakeStatusText(Status("basa", row, 100000), now);
    QVERIFY(qAbs(*progress.RowsPerSecond(10000) - 1000.0) < 30.0);
    for (qint64 now = 10010; now <= 20000; now += 10, ++row) progress.TakeStatusText(Status("basa", row, 100000), now);
    QVERIFY(qAbs(*progress.RowsPerSecond(20000) - 100.0) < 5.0);
    // A long statement with no rows: the rate drops and the estimate grows.
    const qint64 leftBefore = *progress.SecondsLeft(20000);
    QVERIFY(*progress.SecondsLeft(23000) > leftBefore);
    QVERIFY(!progress.SecondsLeft(20200 + TTransferProgress::RateWindowMs));   // no rows in the window
}

void tst_TTransferProgress::finishedRunIsWhole()
{
    TTransferProgress progress({{"units", 4}, {"spmol", 3}});
    progress.Start(0);
    progress.TakeStatusText(Status("units", 2, 4), 100);
    QVERIFY(progress.Fraction() < 1.0);
    progress.Finish(2000);
    QCOMPARE(progress.RowsDone(), 7);
    QCOMPARE(progress.Fraction(), 1.0);
    QCOMPARE(*progress.SecondsLeft(2000), 0);

    TTransferProgress empty;
    empty.Start(0);
    QCOMPARE(empty.Fraction(), 0.0);
    empty.Finish(5);
    QCOMPARE(empty.Fraction(), 1.0);
}

void tst_TTransferProgress::throttleKeepsToThirtyASecond()
{
    // A change every 5 ms for one second.
    TProgressThrottle throttle;
    int redraws = 0;
    for (qint64 now = 0; now < 1000; now += 5) redraws += throttle.Due(now, true) ? 1 : 0;
    QVERIFY2(redraws <= 31, qPrintable(QString::number(redraws)));
    QVERIFY2(redraws >= 25, qPrintable(QString::number(redraws)));
}

void tst_TTransferProgress::throttleRedrawsTwiceASecondWithoutChange()
{
    // Only the ticker asks, with nothing changed: still a redraw at least every 500 ms.
    TProgressThrottle throttle;
    qint64 last = 0;
    QVERIFY(throttle.Due(0, false));
    for (qint64 now = TProgressThrottle::TickMs; now <= 10000; now += TProgressThrottle::TickMs) {
        if (throttle.Due(now, false)) {
            QVERIFY2(now - last >= TProgressThrottle::MinIntervalMs, qPrintable(QString::number(now)));
            last = now;
        }
        QVERIFY2(now - last <= 500, qPrintable(QString("no redraw since %1 ms at %2 ms").arg(last).arg(now)));
    }
}

void tst_TTransferProgress::durationText_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0:00";
    QTest::newRow("seconds") << qint64(59) << "0:59";
    QTest::newRow("minutes") << qint64(61) << "1:01";
    QTest::newRow("hour") << qint64(3600 + 5 * 60 + 7) << "1:05:07";
    QTest::newRow("negative") << qint64(-3) << "0:00";
}

void tst_TTransferProgress::durationText()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(DurationText(seconds), text);
}

QTEST_APPLESS_MAIN(tst_TTransferProgress)
#include "tst_TTransferProgress.moc"
