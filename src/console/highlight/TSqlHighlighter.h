#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

// Colours the SQL of a text document: keywords of SQLite and MariaDB,
// strings, numbers and comments. Only the layout's formats change, so the
// text and its plain-text copy stay exactly as typed.
//
// 1. A block's state carries an open /* comment or an open quoted text into
//    the next line.
// 2. A word is a keyword by its letters in any case; nothing inside quotes,
//    backticks or comments is a word.
// 3. '…' and "…" are strings (a doubled quote stays inside); `…` is a name.
// 4. MariaDB only: a backslash escapes the next character of a string, #
//    starts a comment to the end of the line, and -- does only when a blank
//    follows it.
class TSqlHighlighter : public QSyntaxHighlighter {
public:
    explicit TSqlHighlighter(QTextDocument* document);

    void SetMariaDb(bool mariaDb);  // colours the document anew when it changes

    static QTextCharFormat KeywordFormat();
    static QTextCharFormat StringFormat();
    static QTextCharFormat NumberFormat();
    static QTextCharFormat CommentFormat();

protected:
    void highlightBlock(const QString& text) override;

private:
    qsizetype QuotedEnd(const QString& text, qsizetype from, QChar quote) const;
    bool LineCommentStarts(const QString& text, qsizetype dashes) const;

    bool mariaDb_ = false;
};
