#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace db {

// The attributes of an ADO (or ODBC) connection string.
//
// Parse() takes "key=value" pairs separated by ";". Keys are trimmed and
// compared ignoring letter case; a later pair replaces an earlier one of the
// same key. A value may be written in double or single quotes (the quote
// doubled stands for itself) or in braces ("}}" stands for "}"); either form
// may hold ";" and "=", and the quotes or braces are not part of the value.
// Empty pairs are skipped; a pair without "=" raises EDatabaseError.
class TConnectionString {
public:
    static TConnectionString Parse(const QString& text);

    // One pair as the text writes it: its key and the value's text trimmed,
    // the value's quotes or braces kept. A part without "=" is a key alone
    // (HasValue false), which Parse refuses.
    struct TWrittenPair {
        QString Key;
        QString Text;
        QString Value;  // without its quotes or braces
        bool HasValue = true;
    };
    // Every non-empty part of `text` in its order, none replaced: what Parse reads.
    static std::vector<TWrittenPair> Split(const QString& text);

    bool Has(const QString& key) const;
    QString Value(const QString& key) const;  // "" when absent

private:
    std::vector<std::pair<QString, QString>> pairs_;  // keys lower-cased
};

// A value for an ADO (OLE DB) connection string: as it is when Parse() reads
// it back unchanged, else in double quotes with each quote doubled.
QString AdoValue(const QString& value);
// A value for an ODBC connection string: as it is when it can stand so, else
// in braces with each "}" doubled.
QString OdbcValue(const QString& value);
// "key=value;" for an ODBC connection string, the value as OdbcValue gives it.
QString OdbcAttribute(const QString& key, const QString& value);
// Raises EDatabaseError naming `setting` when `value` cannot be carried by a
// connection string: a NUL character anywhere, and for an ODBC value (where
// drivers trim what stands in braces) blanks at either end.
void CheckConnectionValue(const QString& value, const QString& setting, bool odbc);

// `message` with each non-empty secret replaced by "***" where it stands on
// its own (as a value after "PWD=", between quotes, as a word), not where it
// is a piece of a longer word.
QString ScrubSecrets(QString message, const QStringList& secrets);

}  // namespace db
