#include "TTransferCheck.h"

#include "EDatabaseError.h"
#include "OleDate.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TCheckValue.h"
#include "TFieldValue.h"
#include "TValueRules.h"
#include "TransferPlan.h"
#include "procAdmin.h"

#include <QHash>
#include <algorithm>

namespace vostrel {

namespace {

// Where the transfer put a source row: its new key, and its place in the
// order the rows were copied.
struct TMappedRow {
    qint32 Dest = 0;
    qint64 Position = 0;
};
using TTableKeyMap = QHash<qint32, TMappedRow>;

enum class TColumnRule { Data, Link, SelfLink };

struct TColumnPair {
    QString Name;                 // as the source reports it
    int Source = -1;
    int Dest = -1;
    db::TFieldType DestType = db::ftUnknown;
    TColumnRule Rule = TColumnRule::Data;
    QString LinkTable;            // lower-cased
    bool IntoItself = false;      // a link into the table being copied
    bool ZeroDate = false;
    const TTableKeyMap* Map = nullptr;   // the key map links and self-links go through
};

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool RunsOn(db::TADOConnection& connection, const QString& sql) {
    db::TADOQuery query(&connection);
    query.SetSQL(sql);
    try {
        query.Open();
        return true;
    } catch (const db::EDatabaseError&) {
        return false;   // the probe's answer: the table is not there
    }
}

qint64 CountRows(db::TADOConnection& connection, const QString& table) {
    db::TADOQuery query(&connection);
    query.SetSQL("select count(*) from " + table);
    query.Open();
    return query.Fields(0).AsLargeInt();
}

class TChecker {
public:
    TChecker(db::TADOConnection& source, db::TADOConnection& dest, const TTransferCheckOptions& options,
             qint32 version)
        : source_(source), dest_(dest), options_(options), version_(version) {}

    TTableCheck Check(const TPlanStep& step);

private:
    void Compare(const TPlanStep& step, TTableCheck& check);
    std::vector<TColumnPair> PairColumns(const TPlanStep& step, db::TADOQuery& src, db::TADOQuery& dst,
                                         QString& difference) const;
    QVariant Expected(const TColumnPair& pair, const QString& table, const QVariant& value, qint64 position,
                      QString& failure) const;

    db::TADOConnection& source_;
    db::TADOConnection& dest_;
    const TTransferCheckOptions& options_;
    qint32 version_;
    QHash<QString, TTableKeyMap> keyMaps_;   // by lower-cased table name
};

TTableCheck TChecker::Check(const TPlanStep& step) {
    TTableCheck check;
    check.Table = step.Table;
    const QString table = QString(step.Table).toLower();
    if (!PassesGate(step.Gate, version_)) {
        check.State = TTableCheckState::Skipped;
        check.Note = QString("таблицы нет в версии %1").arg(version_);
        return check;
    }
    if (step.Full && options_.OnlyReference) {
        check.State = TTableCheckState::Skipped;
        check.Note = "переносятся только справочники";
        return check;
    }
    if (step.Probe) {
        const QString probe = QString("select %1 from %2 where %1=0").arg(PlanKeyField, table);
        const bool inSource = RunsOn(source_, probe);
        const bool inDest = RunsOn(dest_, probe);
        if (!inSource || !inDest) {
            check.State = TTableCheckState::Skipped;
            check.Note = !inSource && !inDest ? "таблицы нет ни в одной базе"
                         : !inSource          ? "таблицы нет в источнике"
                                              : "таблицы нет в приемнике";
            return check;
        }
    }
    if (step.WorkJournal && !options_.TableLog) {
        check.State = TTableCheckState::Emptied;
        check.Note = "журнал не переносится, приемник очищается";
        check.SourceRows = CountRows(source_, table);
        check.DestRows = CountRows(dest_, table);
        if (check.DestRows != 0)
            check.FirstDifference = QString("в приемнике %1 строк, а таблица должна быть пустой").arg(check.DestRows);
        return check;
    }
    Compare(step, check);
    return check;
}

std::vector<TColumnPair> TChecker::PairColumns(const TPlanStep& step, db::TADOQuery& src, db::TADOQuery& dst,
                                               QString& difference) const {
    const QString table = QString(step.Table).toLower();
    std::vector<TColumnPair> pairs;
    for (int i = 0; i < src.FieldCount(); ++i) {
        const QString name = src.Fields(i).FieldName();
        if (SameName(name, PlanKeyField)) continue;
        db::TField* destField = dst.FindField(name);
        if (!destField) {
            if (difference.isEmpty()) difference = "столбец " + name + " есть только в источнике";
            continue;
        }
        TColumnPair pair;
        pair.Name = name;
        pair.Source = i;
        pair.Dest = destField->Index();
        pair.DestType = destField->DataType();
        pair.ZeroDate = ValueRules::IsZeroDateField(table, name);
        for (const TPlanLink& link : step.Links) {
            if (!SameName(link.Column, name) || !PassesGate(link.Gate, version_)) continue;
            pair.Rule = TColumnRule::Link;
            pair.LinkTable = QString(link.Table).toLower();
            pair.IntoItself = pair.LinkTable == table;
        }
        for (const char* selfLink : step.SelfLinks)
            if (SameName(selfLink, name)) pair.Rule = TColumnRule::SelfLink;
        pairs.push_back(pair);
    }
    for (int i = 0; i < dst.FieldCount(); ++i) {
        const QString name = dst.Fields(i).FieldName();
        if (!SameName(name, PlanKeyField) && !src.FindField(name) && difference.isEmpty())
            difference = "столбец " + name + " есть только в приемнике";
    }
    return pairs;
}

// What the destination must hold for one source value of the row copied at
// `position`. `failure` gets a text when the value cannot be converted.
QVariant TChecker::Expected(const TColumnPair& pair, const QString& table, const QVariant& value, qint64 position,
                            QString& failure) const {
    if (value.isNull()) return QVariant();
    if (pair.Rule == TColumnRule::Data) {
        QVariant converted;
        try {
            converted = db::ConvertToFieldType(value, pair.DestType);
        } catch (const db::EDatabaseError& error) {
            failure = error.Message();
            return QVariant();
        }
        if (pair.ZeroDate) {
            const double ole = db::IsDateKind(pair.DestType) ? db::DateTimeToOle(converted.toDateTime())
                                                             : converted.toDouble();
            if (ValueRules::JudgeOleDate(ole) != ValueRules::TOleDateVerdict::Keep) return QVariant();
        }
        if (ValueRules::EmptyStringBecomesNull(table, pair.DestType, converted.toString())) return QVariant();
        return converted;
    }
    const qint32 key = static_cast<qint32>(value.toLongLong());
    if (key == 0) {
        if (pair.Rule == TColumnRule::Link && ValueRules::ZeroLinkBecomesNull(table, pair.Name, false, 0))
            return QVariant();
        return QVariant(qlonglong(0));
    }
    const TMappedRow* row = nullptr;
    if (pair.Map) {
        const auto found = pair.Map->constFind(key);
        if (found != pair.Map->constEnd()) row = &*found;
    }
    // A link into the table itself is resolved while the table is copied:
    // only rows written before this one have their new key yet.
    if (!row || (pair.IntoItself && row->Position >= position)) return QVariant();
    return QVariant(qlonglong(row->Dest));
}

void TChecker::Compare(const TPlanStep& step, TTableCheck& check) {
    const QString table = QString(step.Table).toLower();
    db::TADOQuery src(&source_);
    db::TADOQuery dst(&dest_);
    src.SetSQL(QString("select * from %1 order by %2%3").arg(table, PlanKeyField, step.Descending ? " desc" : ""));
    dst.SetSQL(QString("select * from %1 order by %2").arg(table, PlanKeyField));
    src.Open();
    dst.Open();
    check.SourceRows = src.RecordCount();
    check.DestRows = dst.RecordCount();
    const qint64 paired = std::min(check.SourceRows, check.DestRows);

    QString columnDifference;
    std::vector<TColumnPair> pairs = PairColumns(step, src, dst, columnDifference);

    db::TField* srcKey = src.FindField(PlanKeyField);
    db::TField* dstKey = dst.FindField(PlanKeyField);
    TTableKeyMap& keyMap = keyMaps_[table];
    keyMap.clear();
    if (srcKey && dstKey) {
        keyMap.reserve(paired);
        for (qint64 i = 0; i < paired; ++i) {
            const int row = static_cast<int>(i);
            keyMap.insert(static_cast<qint32>(src.CellValue(row, srcKey->Index()).toLongLong()),
                          {static_cast<qint32>(dst.CellValue(row, dstKey->Index()).toLongLong()), i});
        }
    }

    for (TColumnPair& pair : pairs) {
        const QString target = pair.Rule == TColumnRule::SelfLink ? table : pair.LinkTable;
        const auto map = keyMaps_.constFind(target);
        if (pair.Rule != TColumnRule::Data && map != keyMaps_.constEnd()) pair.Map = &*map;
    }

    QString rowDifference;
    for (qint64 i = 0; i < paired; ++i) {
        const int row = static_cast<int>(i);
        bool same = true;
        for (const TColumnPair& pair : pairs) {
            QString failure;
            const QVariant expected = Expected(pair, table, src.CellValue(row, pair.Source), i, failure);
            const QVariant actual = dst.CellValue(row, pair.Dest);
            if (failure.isEmpty() && SameValue(expected, actual, pair.DestType)) continue;
            same = false;
            if (!rowDifference.isEmpty()) break;
            const QString where = QString("строка %1 (kod источника %2, kod приемника %3), поле %4: ")
                                      .arg(i + 1)
                                      .arg(srcKey ? src.CellValue(row, srcKey->Index()).toString() : "?",
                                           dstKey ? dst.CellValue(row, dstKey->Index()).toString() : "?", pair.Name);
            rowDifference = where + (failure.isEmpty()
                                         ? "ожидается " + ShowValue(expected, pair.DestType) + ", в приемнике " +
                                               ShowValue(actual, pair.DestType)
                                         : "значение источника не приводится к типу приемника: " + failure);
            break;
        }
        if (same) ++check.Matches;
    }

    const QString countDifference =
        check.SourceRows == check.DestRows
            ? QString()
            : QString("строк в источнике %1, в приемнике %2").arg(check.SourceRows).arg(check.DestRows);
    for (const QString& difference : {columnDifference, countDifference, rowDifference}) {
        if (difference.isEmpty()) continue;
        check.FirstDifference = difference;
        break;
    }
}

}  // namespace

bool TTransferCheckResult::Passed() const {
    return std::all_of(Tables.begin(), Tables.end(), [](const TTableCheck& table) { return table.Passed(); });
}

TTransferCheckResult CheckTransfer(db::TADOConnection& source, db::TADOConnection& dest,
                                   const TTransferCheckOptions& options,
                                   const std::function<void(const TTableCheck&)>& onTable) {
    TTransferCheckResult result;
    result.SourceVersion = options.SourceVersion ? *options.SourceVersion
                                                 : VersionToNumber(ReadDatabaseVersion(&source));
    TChecker checker(source, dest, options, result.SourceVersion);
    for (const TPlanStep& step : TransferPlan()) {
        result.Tables.push_back(checker.Check(step));
        if (onTable) onTable(result.Tables.back());
    }
    return result;
}

}  // namespace vostrel
