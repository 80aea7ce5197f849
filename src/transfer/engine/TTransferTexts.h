#pragma once

#include "TStrings.h"
#include "TTransferEvents.h"

#include <QString>

// A work-log line: the local date and time as the system writes them (short
// date, a blank, long time), ": ", then the text. The transfer window's own
// log lines use it too.
QString TransferLogLine(const QString& text);
QString TransferLogStampFormat();  // the QLocale::system() format of that date and time

// "Экспорт таблицы t: n из m": the status text while row n of m of table t is copied.
QString RowProgressText(const QString& table, qint64 row, qint64 total);

// The texts of a run as the window shows them and a headless run writes
// them, built from its events:
//   - the work log (Log): "Перенос данных таблицы t" and "Перенос данных
//     таблицы завершен." around each table, the probe's two lines, every
//     log line stamped or plain as it came;
//   - the error list (Errors): "Ошибка: " or "Совместимость: " + the text;
//   - the status text (Status): RowProgressText per row, emptied at the run's end.
// A run empties the log and the error list when it starts. An unset sink
// drops its lines.
class TTransferTexts : public TTransferObserver {
public:
    TTransferTexts(TStrings* log, TStrings* errors, TStatusText* status = nullptr)
        : Log(log), Errors(errors), Status(status) {}

    TStrings* Log;
    TStrings* Errors;
    TStatusText* Status;

    void RunStarts() override;
    void RunEnds(std::optional<TTransferOutcome> outcome) override;
    void ProbeStarts(const QString& table) override;
    void TableProbed(const QString& table, bool onBothSides) override;
    void TableStarts(const QString& table) override;
    void RowStarts(const QString& table, int row, int total) override;
    void TableEnds(const QString& table) override;
    void ErrorLine(TErrorKind kind, const QString& text) override;
    void LogLine(const QString& text, TLogStamp stamp) override;
};
