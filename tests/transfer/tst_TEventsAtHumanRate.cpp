#include "TEventsAtHumanRate.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QtTest>

namespace {

// Counts the processings of pending events: one posted event, posted again
// from its own handler, is delivered once per processing.
class TProcessingCounter : public QObject {
public:
    TProcessingCounter() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
    ~TProcessingCounter() override { QCoreApplication::removePostedEvents(this); }
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++Count;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }
    int Count = 0;
};

}  // namespace

class tst_TEventsAtHumanRate : public QObject {
    Q_OBJECT

private slots:
    // The first call lets events through at once; a call sooner than EveryMs
    // after it does not; one after EveryMs does again.
    void EventsGoThroughAtTheFirstCallAndThenOncePerInterval() {
        TProcessingCounter counter;
        TEventsAtHumanRate letThrough;
        letThrough();
        QElapsedTimer since;
        since.start();
        QCOMPARE(counter.Count, 1);

        letThrough();
        letThrough();
        // Only a machine that stalled this thread for EveryMs could have let them through.
        if (since.elapsed() < TEventsAtHumanRate::EveryMs) QCOMPARE(counter.Count, 1);

        QTest::qSleep(TEventsAtHumanRate::EveryMs + 5);
        const int before = counter.Count;
        letThrough();
        QCOMPARE(counter.Count, before + 1);
    }
};

QTEST_GUILESS_MAIN(tst_TEventsAtHumanRate)
#include "tst_TEventsAtHumanRate.moc"
