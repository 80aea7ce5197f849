#pragma once

#include <QElapsedTimer>
#include <QString>

// The .xlsx writer on 1,000,000 rows × 10 columns beside a plain
// libxlsxwriter loop writing the same cells, and its peak memory on
// 10,000, 100,000 and 1,000,000 rows. Prints its lines to standard output.
void RunXlsxBench(const QString& folder);

// Wall-clock seconds that `action` takes.
template <typename F>
double Seconds(F&& action) {
    QElapsedTimer timer;
    timer.start();
    action();
    return timer.nsecsElapsed() / 1e9;
}
