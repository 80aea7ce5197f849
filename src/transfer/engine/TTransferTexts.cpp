#include "TTransferTexts.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <iterator>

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

namespace {

// The decimal digits of `number`, sign first, written backwards so that they
// end at `end`; returns where they start.
char16_t* DigitsEndingAt(char16_t* end, qint64 number) {
    quint64 rest = number < 0 ? 0 - quint64(number) : quint64(number);
    do {
        *--end = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (number < 0) *--end = u'-';
    return end;
}

char16_t* Put(char16_t* to, QStringView text) { return std::copy(text.utf16(), text.utf16() + text.size(), to); }

}  // namespace

// Built once per copied row: the text is sized once and filled in place, as
// a string grown part by part costs more than the characters themselves.
QString RowProgressText(const QString& table, qint64 row, qint64 total) {
    const QStringView prefix = u"Экспорт таблицы ", separator = u": ", of = u" из ";
    char16_t rowDigits[20], totalDigits[20];
    const char16_t* const rowEnd = std::end(rowDigits);
    const char16_t* const totalEnd = std::end(totalDigits);
    const QStringView rowText(DigitsEndingAt(std::end(rowDigits), row), rowEnd);
    const QStringView totalText(DigitsEndingAt(std::end(totalDigits), total), totalEnd);
    QString text(prefix.size() + table.size() + separator.size() + rowText.size() + of.size() + totalText.size(),
                 Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(text.data());
    to = Put(to, prefix);
    to = Put(to, table);
    to = Put(to, separator);
    to = Put(to, rowText);
    to = Put(to, of);
    Put(to, totalText);
    return text;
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
    if (!Errors) return;
    // One line per row at worst: its prefix is taken as it is, not decoded from UTF-8.
    const QStringView prefix = kind == TErrorKind::Compatibility ? QStringView(u"Совместимость: ") : u"Ошибка: ";
    QString line;
    line.reserve(prefix.size() + text.size());
    line.append(prefix).append(text);
    Errors->Add(line);
}

void TTransferTexts::LogLine(const QString& text, TLogStamp stamp) {
    if (Log) Log->Add(stamp == TLogStamp::Stamped ? TransferLogLine(text) : text);
}
