/*
 * Splits connection strings into key and value pairs and writes single values back so that they
 * survive being read again. Split walks the text once and keeps each non-empty part as written;
 * Parse builds on it, refuses a part without "=" and keeps one value per lower-cased key, which
 * Has and Value then search. AdoValue and OdbcValue are the way back and follow the quoting that
 * ReadValue undoes. ScrubSecrets stands apart from the parser and works on finished messages.
 */
#include "TConnectionString.h"

#include "EDatabaseError.h"

namespace db {

namespace {

// Reads a value that starts at text[pos] up to the ";" that ends its pair.
// Returns the value; pos is left on that ";" (or at the end).
QString ReadValue(const QString& text, qsizetype& pos) {
    while (pos < text.size() && text[pos].isSpace()) ++pos;
    // A quote or brace opens a quoted value only as the first character after blanks. In ab"c;d
    // the quote is plain text and the ";" ends the pair.
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'' || text[pos] == '{')) {
        const QChar open = text[pos];
        const QChar close = open == '{' ? QChar('}') : open;
        QString value;
        ++pos;
        while (pos < text.size()) {
            if (text[pos] == close) {
                // A doubled closing mark is one character of the value: "a""b" gives a"b. With no
                // closing mark the value runs to the end of the text, semicolons included.
                if (pos + 1 < text.size() && text[pos + 1] == close) {
                    value += close;
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            value += text[pos++];
        }
        while (pos < text.size() && text[pos] != ';') ++pos;
        return value;
    }
    const qsizetype start = pos;
    while (pos < text.size() && text[pos] != ';') ++pos;
    // Without quotes the blanks at both ends are lost, which is why the writers below quote a
    // value that has them.
    return text.mid(start, pos - start).trimmed();
}

}  // namespace

std::vector<TConnectionString::TWrittenPair> TConnectionString::Split(const QString& text) {
    std::vector<TWrittenPair> pairs;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype equals = text.indexOf('=', pos);
        const qsizetype semicolon = text.indexOf(';', pos);
        // A ";" ahead of the next "=" means this part has no value. In "a;b=1" the first part is
        // the lone key a, and the "=" belongs to the next one.
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            const qsizetype end = semicolon < 0 ? text.size() : semicolon;
            const QString part = text.mid(pos, end - pos).trimmed();
            if (!part.isEmpty()) pairs.push_back({part, QString(), QString(), false});
            // For the last part this moves pos beyond the end of the text, which ends the loop.
            pos = end + 1;
            continue;
        }
        const QString key = text.mid(pos, equals - pos).trimmed();
        pos = equals + 1;
        const QString value = ReadValue(text, pos);
        // Needs pos as ReadValue left it, on the ";" or at the end, so the written text is cut
        // before pos moves on.
        pairs.push_back({key, text.mid(equals + 1, pos - equals - 1).trimmed(), value, true});
        ++pos;
    }
    return pairs;
}

TConnectionString TConnectionString::Parse(const QString& text) {
    TConnectionString result;
    for (const TWrittenPair& pair : Split(text)) {
        if (!pair.HasValue)
            throw EDatabaseError("Неверный формат строки подключения: каждая часть должна иметь вид ключ=значение.");
        const QString key = pair.Key.toLower();
        // Erasing before appending keeps at most one entry per key, so the searches below can stop
        // at the first match.
        std::erase_if(result.pairs_, [&](const auto& kept) { return kept.first == key; });
        result.pairs_.emplace_back(key, pair.Value);
    }
    return result;
}

bool TConnectionString::Has(const QString& key) const {
    const QString wanted = key.toLower();
    for (const auto& pair : pairs_)
        if (pair.first == wanted) return true;
    return false;
}

QString TConnectionString::Value(const QString& key) const {
    const QString wanted = key.toLower();
    for (const auto& pair : pairs_)
        if (pair.first == wanted) return pair.second;
    return QString();
}

QString AdoValue(const QString& value) {
    const bool opensQuote = value.startsWith('"') || value.startsWith('\'') || value.startsWith('{');
    // A quote matters only at the start: x"y stays as it is, while a;b becomes "a;b" in quotes.
    if (!value.contains(';') && !opensQuote && value.trimmed() == value) return value;
    QString escaped = value;
    escaped.replace("\"", "\"\"");
    return "\"" + escaped + "\"";
}

QString OdbcValue(const QString& value) {
    // A leading quote would open a quoted value for our own parser.
    const bool plain = !value.contains(';') && !value.contains('{') && !value.contains('}') && !value.startsWith('"') &&
                       !value.startsWith('\'') && value.trimmed() == value;
    if (plain) return value;
    QString escaped = value;
    // Only the closing brace ends the value, so only it is doubled: a}b becomes {a}}b}.
    escaped.replace("}", "}}");
    return "{" + escaped + "}";
}

QString OdbcAttribute(const QString& key, const QString& value) { return key + "=" + OdbcValue(value) + ";"; }

void CheckConnectionValue(const QString& value, const QString& setting, bool odbc) {
    // The message names the setting and leaves the value out.
    if (value.contains(QChar(0)))
        throw EDatabaseError(setting + ": нулевой символ нельзя передать в строке подключения.");
    if (odbc && value.trimmed() != value)
        throw EDatabaseError(setting + ": пробелы в начале или в конце значения нельзя передать в строке подключения.");
}

namespace {
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == '_'; }
}  // namespace

// An occurrence glued to letters or digits on a side where the secret itself
// ends in one is part of another word ("p" in "specified") and stays.
QString ScrubSecrets(QString message, const QStringList& secrets) {
    for (const QString& secret : secrets) {
        // An empty text is found at every position, so it would put stars all over the message.
        if (secret.isEmpty()) continue;
        for (qsizetype at = message.indexOf(secret); at >= 0;) {
            const qsizetype end = at + secret.size();
            // The secret's own edge counts too: for the secret "p!" a letter after the "!" does
            // not make it part of a word.
            const bool gluedBefore = at > 0 && IsWordChar(message[at - 1]) && IsWordChar(secret.front());
            const bool gluedAfter = end < message.size() && IsWordChar(message[end]) && IsWordChar(secret.back());
            if (gluedBefore || gluedAfter) {
                at = message.indexOf(secret, at + 1);
                continue;
            }
            message.replace(at, secret.size(), "***");
            // The search goes on behind the three stars just written. Otherwise a secret of "*"
            // would be found in its own replacement without end.
            at = message.indexOf(secret, at + 3);
        }
    }
    return message;
}

}  // namespace db
