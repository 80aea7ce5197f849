#include "TColumnDefaults.h"

#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TADOQuery.h"

#include <QRegularExpression>
#include <optional>

namespace {

std::optional<QHash<QString, TColumnDefault>> Read(db::TADOConnection& connection, const QString& sql, int nameColumn,
                                                   int defaultColumn) {
    db::TADOQuery query(&connection);
    query.SetSQL(sql);
    try {
        query.Open();
    } catch (const db::EDatabaseError&) {
        return std::nullopt;  // the other dialect's catalogue
    }
    QHash<QString, TColumnDefault> defaults;
    for (; !query.Eof(); query.Next()) {
        db::TField& text = query.Fields(defaultColumn);
        defaults.insert(query.Fields(nameColumn).AsString().toLower(),
                        ParseColumnDefault(text.IsNull() ? QVariant() : QVariant(text.AsString())));
    }
    return defaults;
}

}  // namespace

TColumnDefault ParseColumnDefault(const QVariant& catalogueText) {
    TColumnDefault result;
    result.Known = true;
    if (catalogueText.isNull()) return result;  // no default clause: NULL
    QString text = catalogueText.toString().trimmed();
    result.Text = text;
    // SQLite keeps "DEFAULT (0)" as written.
    while (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = text.mid(1, text.size() - 2).trimmed();
    if (text.compare("NULL", Qt::CaseInsensitive) == 0) return result;
    static const QRegularExpression quoted("^'((?:[^']|'')*)'$");
    static const QRegularExpression number("^[-+]?[0-9]+(\\.[0-9]+)?$");
    if (const QRegularExpressionMatch match = quoted.match(text); match.hasMatch()) {
        result.Value = match.captured(1).replace("''", "'");
    } else if (number.match(text).hasMatch()) {
        result.Value = text;
    } else {
        result.Known = false;
    }
    return result;
}

QHash<QString, TColumnDefault> ReadColumnDefaults(db::TADOConnection& connection, const QString& table) {
    const QString name = table.toLower();
    if (auto defaults = Read(connection,
                             "select column_name, column_default from information_schema.columns "
                             "where table_schema = database() and lower(table_name) = '" +
                                 name + "'",
                             0, 1))
        return *defaults;
    if (auto defaults = Read(connection, "pragma table_info(" + name + ")", 1, 4)) return *defaults;
    return {};
}
