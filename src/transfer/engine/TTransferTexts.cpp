#include "TTransferTexts.h"

#include <QDateTime>
#include <QLocale>

QString TransferLogStampFormat() {
    const QLocale locale = QLocale::system();
    // Qt's long time format ends in the time zone, which the log never showed.
    QString time = locale.timeFormat(QLocale::LongFormat);
    time.remove(QLatin1Char('t'));
    return locale.dateFormat(QLocale::ShortFormat) + " " + time.simplified();
}

QString TransferLogLine(const QString& text) {
    return QLocale::system().toString(QDateTime::currentDateTime(), TransferLogStampFormat()) + ": " + text;
}

QString RowProgressText(const QString& table, qint64 row, qint64 total) {
    return "Экспорт таблицы " + table + ": " + QString::number(row) + " из " + QString::number(total);
}

void TTransferTexts::RunStarts() {
    if (Errors) Errors->Clear();
    if (Log) Log->Clear();
}

void TTransferTexts::RunEnds(std::optional<TTransferOutcome>) {
    if (Status) Status->SetSimpleText(QString());
}

void TTransferTexts::ProbeStarts(const QString& table) {
    LogLine("Проверяем наличие таблицы " + table, TLogStamp::Stamped);
}

void TTransferTexts::TableProbed(const QString& table, bool onBothSides) {
    LogLine("Таблица " + table + (onBothSides ? " найдена" : " НЕ найдена"), TLogStamp::Stamped);
}

void TTransferTexts::TableStarts(const QString& table) { LogLine("Перенос данных таблицы " + table, TLogStamp::Plain); }

void TTransferTexts::RowStarts(const QString& table, int row, int total) {
    if (Status) Status->SetSimpleText(RowProgressText(table, row, total));
}

void TTransferTexts::TableEnds(const QString&) { LogLine("Перенос данных таблицы завершен.", TLogStamp::Plain); }

void TTransferTexts::ErrorLine(TErrorKind kind, const QString& text) {
    if (Errors) Errors->Add((kind == TErrorKind::Compatibility ? "Совместимость: " : "Ошибка: ") + text);
}

void TTransferTexts::LogLine(const QString& text, TLogStamp stamp) {
    if (Log) Log->Add(stamp == TLogStamp::Stamped ? TransferLogLine(text) : text);
}
