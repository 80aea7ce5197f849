#include "TTransferTexts.h"

#include <QDateTime>
#include <QLocale>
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

// The decimal digits of `number`, appended in place: the status text is built
// once per copied row, and a temporary string per number costs more than the
// digits themselves.
void AppendNumber(QString& text, qint64 number) {
    char16_t digits[20];
    qsizetype first = std::size(digits);
    quint64 rest = number < 0 ? 0 - quint64(number) : quint64(number);
    do {
        digits[--first] = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (number < 0) text += u'-';
    text += QStringView(digits + first, std::size(digits) - first);
}

}  // namespace

QString RowProgressText(const QString& table, qint64 row, qint64 total) {
    const QStringView prefix = u"Экспорт таблицы ", separator = u": ", of = u" из ";
    QString text;
    text.reserve(prefix.size() + table.size() + separator.size() + of.size() + 40);
    text += prefix;
    text += table;
    text += separator;
    AppendNumber(text, row);
    text += of;
    AppendNumber(text, total);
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
    if (Errors) Errors->Add((kind == TErrorKind::Compatibility ? "Совместимость: " : "Ошибка: ") + text);
}

void TTransferTexts::LogLine(const QString& text, TLogStamp stamp) {
    if (Log) Log->Add(stamp == TLogStamp::Stamped ? TransferLogLine(text) : text);
}
