/*
 * Colours SQL one line at a time, as Qt hands over each block of the document. highlightBlock
 * first finishes a comment or quoted text left open by the line before, then scans the rest from
 * left to right, and each construct it meets sets a format and moves the position past its end.
 * The small helpers find where a quoted text or number ends and whether two dashes open a comment.
 * The only link between lines is the block state, which has to be set on every way out. The
 * MariaDB flag changes the rules for comments and backslashes, so switching it recolours the whole
 * document.
 */
#include "TSqlHighlighter.h"

#include <QSet>

namespace {

// Plain is -1 because Qt reports that value for the line before the first one and for a block
// whose state was never set. The other values run from 1 to 4.
enum TBlockState { Plain = -1, InComment = 1, InSingleQuoted, InDoubleQuoted, InBackticks };

// The set is built on the first call and kept. The lookup lowers the word before asking, so an
// entry with a capital letter would never match; an entry listed twice does no harm in a set.
const QSet<QString>& Keywords() {
    static const QSet<QString> words = [] {
        // SQLite's keywords, then MariaDB's reserved words and the common
        // words of its statements and column types.
        const char* const list[] = {
            "abort",
            "action",
            "add",
            "after",
            "all",
            "alter",
            "always",
            "analyze",
            "and",
            "as",
            "asc",
            "attach",
            "autoincrement",
            "before",
            "begin",
            "between",
            "by",
            "cascade",
            "case",
            "cast",
            "check",
            "collate",
            "column",
            "commit",
            "conflict",
            "constraint",
            "create",
            "cross",
            "current",
            "current_date",
            "current_time",
            "current_timestamp",
            "database",
            "default",
            "deferrable",
            "deferred",
            "delete",
            "desc",
            "detach",
            "distinct",
            "do",
            "drop",
            "each",
            "else",
            "end",
            "escape",
            "except",
            "exclude",
            "exclusive",
            "exists",
            "explain",
            "fail",
            "filter",
            "first",
            "following",
            "for",
            "foreign",
            "from",
            "full",
            "generated",
            "glob",
            "group",
            "groups",
            "having",
            "if",
            "ignore",
            "immediate",
            "in",
            "index",
            "indexed",
            "initially",
            "inner",
            "insert",
            "instead",
            "intersect",
            "into",
            "is",
            "isnull",
            "join",
            "key",
            "last",
            "left",
            "like",
            "limit",
            "match",
            "materialized",
            "natural",
            "no",
            "not",
            "nothing",
            "notnull",
            "null",
            "nulls",
            "of",
            "offset",
            "on",
            "or",
            "order",
            "others",
            "outer",
            "over",
            "partition",
            "plan",
            "pragma",
            "preceding",
            "primary",
            "query",
            "raise",
            "range",
            "recursive",
            "references",
            "regexp",
            "reindex",
            "release",
            "rename",
            "replace",
            "restrict",
            "returning",
            "right",
            "rollback",
            "row",
            "rows",
            "savepoint",
            "select",
            "set",
            "table",
            "temp",
            "temporary",
            "then",
            "ties",
            "to",
            "transaction",
            "trigger",
            "unbounded",
            "union",
            "unique",
            "update",
            "using",
            "vacuum",
            "values",
            "view",
            "virtual",
            "when",
            "where",
            "window",
            "with",
            "without",
            "accessible",
            "asensitive",
            "bigint",
            "binary",
            "blob",
            "both",
            "call",
            "change",
            "char",
            "character",
            "condition",
            "continue",
            "convert",
            "current_role",
            "current_user",
            "cursor",
            "databases",
            "day_hour",
            "day_microsecond",
            "day_minute",
            "day_second",
            "dec",
            "decimal",
            "declare",
            "delayed",
            "describe",
            "deterministic",
            "distinctrow",
            "div",
            "double",
            "dual",
            "elseif",
            "enclosed",
            "escaped",
            "exit",
            "false",
            "fetch",
            "float",
            "float4",
            "float8",
            "force",
            "fulltext",
            "grant",
            "high_priority",
            "hour_microsecond",
            "hour_minute",
            "hour_second",
            "infile",
            "inout",
            "insensitive",
            "int",
            "int1",
            "int2",
            "int3",
            "int4",
            "int8",
            "integer",
            "interval",
            "iterate",
            "keys",
            "kill",
            "leading",
            "leave",
            "linear",
            "lines",
            "load",
            "localtime",
            "localtimestamp",
            "lock",
            "long",
            "longblob",
            "longtext",
            "loop",
            "low_priority",
            "maxvalue",
            "mediumblob",
            "mediumint",
            "mediumtext",
            "middleint",
            "minute_microsecond",
            "minute_second",
            "mod",
            "modifies",
            "no_write_to_binlog",
            "numeric",
            "optimize",
            "option",
            "optionally",
            "out",
            "outfile",
            "precision",
            "procedure",
            "purge",
            "read",
            "reads",
            "read_write",
            "real",
            "repeat",
            "require",
            "resignal",
            "return",
            "revoke",
            "rlike",
            "schema",
            "schemas",
            "second_microsecond",
            "sensitive",
            "separator",
            "show",
            "signal",
            "smallint",
            "spatial",
            "specific",
            "sql",
            "sqlexception",
            "sqlstate",
            "sqlwarning",
            "sql_big_result",
            "sql_calc_found_rows",
            "sql_small_result",
            "ssl",
            "starting",
            "straight_join",
            "terminated",
            "tinyblob",
            "tinyint",
            "tinytext",
            "trailing",
            "true",
            "undo",
            "unlock",
            "unsigned",
            "usage",
            "use",
            "utc_date",
            "utc_time",
            "utc_timestamp",
            "varbinary",
            "varchar",
            "varcharacter",
            "varying",
            "while",
            "write",
            "xor",
            "year_month",
            "zerofill",
            "auto_increment",
            "charset",
            "date",
            "datetime",
            "engine",
            "start",
            "text",
            "time",
            "timestamp",
            "truncate",
            "tables",
            "columns",
            "status",
            "variables",
            "processlist",
            "flush",
            "handler",
            "prepare",
            "execute",
            "deallocate",
            "returns",
            "function",
            "event",
            "user",
            "identified",
            "privileges",
        };
        QSet<QString> set;
        for (const char* word : list) set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

bool IsHexDigit(QChar c) { return c.isDigit() || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A digit can continue a word but not start one, because the scan tests for numbers first: order2
// is a single word and no keyword, while 2order is a number followed by a keyword.
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == '_' || c == '$'; }

// Weight and slant are set only on request; otherwise the format leaves them unset and the text
// keeps those of the document's font.
QTextCharFormat Coloured(const QColor& colour, bool bold = false, bool italic = false) {
    QTextCharFormat format;
    format.setForeground(colour);
    if (bold) format.setFontWeight(QFont::Bold);
    if (italic) format.setFontItalic(true);
    return format;
}

// QuoteState and QuoteOf are each other's inverse for the three quote characters. Whatever is not
// a single or double quote counts as a backtick, so callers pass nothing else.
TBlockState QuoteState(QChar quote) {
    return quote == '\'' ? InSingleQuoted : quote == '"' ? InDoubleQuoted : InBackticks;
}

QChar QuoteOf(int state) { return state == InSingleQuoted ? '\'' : state == InDoubleQuoted ? '"' : '`'; }

// Where a number that starts at `from` ends: hex, or digits with a fraction
// and an exponent.
qsizetype NumberEnd(const QString& text, qsizetype from) {
    const qsizetype size = text.size();
    qsizetype i = from;
    // The first character is read without a bounds check, so `from` must lie inside the text. For
    // 0x1F at the start of a line the end is 4.
    if (text[i] == '0' && i + 1 < size && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
        while (i < size && IsHexDigit(text[i])) ++i;
        return i;
    }
    while (i < size && text[i].isDigit()) ++i;
    // A number such as .5 has no digits before the point: the loop above takes none and the
    // fraction starts here.
    if (i < size && text[i] == '.') {
        ++i;
        while (i < size && text[i].isDigit()) ++i;
    }
    if (i < size && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent is looked at ahead of i and taken only if a digit follows. 1.5e-3 ends at
        // 6, but 12e+ ends at 2, and the e is then read as a word.
        qsizetype exponent = i + 1;
        if (exponent < size && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        if (exponent < size && text[exponent].isDigit()) {
            i = exponent;
            while (i < size && text[i].isDigit()) ++i;
        }
    }
    return i;
}

}  // namespace

TSqlHighlighter::TSqlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void TSqlHighlighter::SetMariaDb(bool mariaDb) {
    // Recolouring goes through every line, so setting the same value again costs nothing.
    if (mariaDb_ == mariaDb) return;
    mariaDb_ = mariaDb;
    // highlightBlock reads the flag, so it has to be stored before this call.
    rehighlight();
}

QTextCharFormat TSqlHighlighter::KeywordFormat() { return Coloured(QColor(0, 0, 160), true); }
QTextCharFormat TSqlHighlighter::StringFormat() { return Coloured(QColor(163, 21, 21)); }
QTextCharFormat TSqlHighlighter::NumberFormat() { return Coloured(QColor(9, 134, 88)); }
QTextCharFormat TSqlHighlighter::CommentFormat() { return Coloured(QColor(110, 110, 110), false, true); }

// MariaDB wants a blank or the line's end after "--": 1--1 is a sum there.
bool TSqlHighlighter::LineCommentStarts(const QString& text, qsizetype dashes) const {
    // `dashes` is the index of the first dash. Outside MariaDB two dashes are enough; in MariaDB
    // they are also enough at the end of the line, where there is no third character to read.
    if (!mariaDb_ || dashes + 2 >= text.size()) return true;
    // In 1--1 the dashes start at 1 and text[3] is a digit, so no comment starts. A control
    // character counts like a blank.
    const QChar after = text[dashes + 2];
    return after.isSpace() || after.category() == QChar::Other_Control;
}

// Just past the closing quote, or -1 when the line ends first.
qsizetype TSqlHighlighter::QuotedEnd(const QString& text, qsizetype from, QChar quote) const {
    // In the text 'a\'b' with from = 1, MariaDB skips the escaped quote and the end is 6; without
    // escapes the quote at 3 closes and the end is 4. A backslash inside backticks is an ordinary
    // character in both.
    const bool escapes = mariaDb_ && quote != '`';
    for (qsizetype i = from; i < text.size(); ++i) {
        if (escapes && text[i] == '\\') {
            // A backslash at the end of the line moves i past the text, so the loop ends and the
            // quoted text stays open into the next line.
            ++i;
        } else if (text[i] == quote) {
            // In 'it''s' the quotes at 3 and 4 are a pair and are skipped together; the one at 6
            // stands alone, so the end is 7.
            if (i + 1 < text.size() && text[i + 1] == quote) {
                ++i;
            } else {
                return i + 1;
            }
        }
    }
    return -1;
}

void TSqlHighlighter::highlightBlock(const QString& text) {
    const qsizetype size = text.size();
    // The range runs from `from` up to but not including `to`. Backticked names get no colour, yet
    // they go through the same scan, so that a keyword or comment mark inside them is not taken
    // for one.
    const auto colour = [&](qsizetype from, qsizetype to, QChar quote) {
        if (quote != '`') setFormat(int(from), int(to - from), StringFormat());
    };
    qsizetype i = 0;
    int state = previousBlockState();
    if (state == InComment) {
        // The line begins inside the comment, so the search starts at 0 and there is no opening
        // mark to step over.
        const qsizetype close = text.indexOf("*/");
        if (close < 0) {
            setFormat(0, int(size), CommentFormat());
            // The early return skips the call at the end of the method, so the state has to be
            // passed on here; without it the next line would be read as plain SQL.
            setCurrentBlockState(InComment);
            return;
        }
        setFormat(0, int(close + 2), CommentFormat());
        // If the closing mark is at 5, the scan goes on at 7, and whatever follows on the same
        // line is coloured as usual.
        i = close + 2;
    } else if (state == InSingleQuoted || state == InDoubleQuoted || state == InBackticks) {
        const QChar quote = QuoteOf(state);
        // Starts at 0 rather than 1, because the opening quote stands on an earlier line.
        const qsizetype end = QuotedEnd(text, 0, quote);
        if (end < 0) {
            colour(0, size, quote);
            setCurrentBlockState(state);
            return;
        }
        colour(0, end, quote);
        i = end;
    }
    // What was carried over is closed by now. From here only a comment or quote that opens on this
    // line and does not end on it changes the state.
    state = Plain;

    // Each branch has to move i forward or leave the loop, or the scan would never end.
    while (i < size) {
        const QChar c = text[i];
        // At the last character `next` is a null character, which matches none of the tests below.
        const QChar next = i + 1 < size ? text[i + 1] : QChar();
        // Comments to the end of the line are tested first, so quotes and words inside them are
        // not looked at. The state stays Plain, as they do not reach the next line.
        if ((c == '-' && next == '-' && LineCommentStarts(text, i)) || (c == '#' && mariaDb_)) {
            setFormat(int(i), int(size - i), CommentFormat());
            break;
        }
        if (c == '/' && next == '*') {
            const qsizetype close = text.indexOf("*/", i + 2);
            if (close < 0) {
                setFormat(int(i), int(size - i), CommentFormat());
                state = InComment;
                break;
            }
            setFormat(int(i), int(close + 2 - i), CommentFormat());
            i = close + 2;
        } else if (c == '\'' || c == '"' || c == '`') {
            const qsizetype end = QuotedEnd(text, i + 1, c);
            if (end < 0) {
                colour(i, size, c);
                state = QuoteState(c);
                break;
            }
            colour(i, end, c);
            i = end;
        } else if (c.isDigit() || (c == '.' && next.isDigit())) {
            const qsizetype end = NumberEnd(text, i);
            setFormat(int(i), int(end - i), NumberFormat());
            i = end;
        } else if (IsWordChar(c)) {
            qsizetype end = i + 1;
            while (end < size && IsWordChar(text[end])) ++end;
            // The whole word is compared, so orders is not coloured for the sake of order.
            if (Keywords().contains(text.mid(i, end - i).toLower())) setFormat(int(i), int(end - i), KeywordFormat());
            i = end;
        } else {
            // Operators, blanks and dashes that start no comment are passed one character at a
            // time and keep the default format.
            ++i;
        }
    }
    // When this differs from the block's former state, Qt goes on to colour the next line as well;
    // that is how typing an opening comment mark recolours the lines below it.
    setCurrentBlockState(state);
}
