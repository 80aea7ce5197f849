#include "TTransferCheck.h"

#include "EDatabaseError.h"
#include "OleDate.h"
#include "RunTransferPlan.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TCheckValue.h"
#include "TColumnDefaults.h"
#include "TFieldValue.h"
#include "TValueRules.h"
#include "TdxMemData.h"
#include "TransferPlan.h"
#include "TransferSteps.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <numeric>

namespace {

enum class TColumnRule { Data, Link, SelfLink, DestOnly };

struct TColumnPair {
    QString Name;  // as the source reports it (the destination's for DestOnly)
    int Source = -1;
    int Dest = -1;
    db::TFieldType DestType = db::ftUnknown;
    TColumnRule Rule = TColumnRule::Data;
    QString LinkTable;        // lower-cased
    bool IntoItself = false;  // a link into the table being copied
    bool ZeroDate = false;
    QVariant Default;  // DestOnly: what the destination gives the column
};

// The destination key a copy of a source row carries, for a row not kept
// apart by its key (a table without kod): no link into itself resolves.
constexpr qint32 NoDestKey = std::numeric_limits<qint32>::min();

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

qint64 CountRows(db::TADOConnection& connection, const QString& table) {
    db::TADOQuery query(&connection);
    query.SetSQL("select count(*) from " + table);
    query.Open();
    return query.Fields(0).AsLargeInt();
}

QString SkipNote(TStepPart part, const TTableProbe& probe, qint32 version) {
    switch (part) {
    case TStepPart::OutOfVersion: return QString("таблицы нет в версии %1").arg(version);
    case TStepPart::OnlyReference: return "переносятся только справочники";
    default:
        return !probe.InSource && !probe.InDest ? "таблицы нет ни в одной базе"
               : !probe.InSource                ? "таблицы нет в источнике"
                                                : "таблицы нет в приемнике";
    }
}

class TChecker {
public:
    TChecker(db::TADOConnection& source, db::TADOConnection& dest, const TTransferSettings& settings,
             const TdxMemData* keyMap)
        : source_(source), dest_(dest), settings_(settings), runKeyMap_(keyMap) {
        ownKeyMap_.Open();
    }

    TTableCheck Check(const TPlanStep& step);

private:
    const TdxMemData& KeyMap() const { return runKeyMap_ && runKeyMap_->Active() ? *runKeyMap_ : ownKeyMap_; }
    void Compare(const TPlanStep& step, TTableCheck& check);
    std::vector<TColumnPair> PairColumns(const TPlanStep& step, db::TADOQuery& src, db::TADOQuery& dst,
                                         TTableCheck& check);
    void PairInReadOrder(const QString& table, db::TADOQuery& src, db::TADOQuery& dst, int srcKey, int dstKey);
    void CompareByKey(const QString& table, const std::vector<TColumnPair>& pairs, db::TADOQuery& src,
                      db::TADOQuery& dst, int srcKey, int dstKey, TTableCheck& check);
    void CompareAsMultiset(const QString& table, const std::vector<TColumnPair>& pairs, db::TADOQuery& src,
                           db::TADOQuery& dst, TTableCheck& check);
    std::optional<QString> RowDifference(const QString& table, const std::vector<TColumnPair>& pairs,
                                         db::TADOQuery& src, int srcRow, db::TADOQuery& dst, int dstRow,
                                         qint32 destKey) const;
    QVariant Expected(const TColumnPair& pair, const QString& table, const QVariant& value, qint32 destKey,
                      QString& failure) const;

    db::TADOConnection& source_;
    db::TADOConnection& dest_;
    const TTransferSettings& settings_;
    const TdxMemData* runKeyMap_;
    TdxMemData ownKeyMap_;  // the pairing in read order, when there is no run's map
};

TTableCheck TChecker::Check(const TPlanStep& step) {
    TTableCheck check;
    check.Table = step.Table;
    const QString table = QString(step.Table).toLower();
    TTableProbe probe;
    const TStepPart part = PartOfStep(step, settings_, [&] {
        probe = ProbeTable(source_, dest_, step.Table, PlanKeyField);
        return probe.OnBoth();
    });
    if (!StepRuns(part)) {
        check.State = TTableCheckState::Skipped;
        check.Note = SkipNote(part, probe, settings_.SourceVersion);
        return check;
    }
    if (part == TStepPart::Emptied) {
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
                                               TTableCheck& check) {
    const QString table = QString(step.Table).toLower();
    std::vector<TColumnPair> pairs;
    for (int i = 0; i < src.FieldCount(); ++i) {
        const QString name = src.Fields(i).FieldName();
        if (SameName(name, PlanKeyField)) continue;
        db::TField* destField = dst.FindField(name);
        if (!destField) {
            check.Notices << "столбец " + name + " есть только в источнике и не переносится";
            continue;
        }
        TColumnPair pair;
        pair.Name = name;
        pair.Source = i;
        pair.Dest = destField->Index();
        pair.DestType = destField->DataType();
        pair.ZeroDate = ValueRules::IsZeroDateField(table, name);
        for (const TPlanLink& link : step.Links) {
            if (!SameName(link.Column, name) || !PassesGate(link.Gate, settings_.SourceVersion)) continue;
            pair.Rule = TColumnRule::Link;
            pair.LinkTable = QString(link.Table).toLower();
            pair.IntoItself = pair.LinkTable == table;
        }
        for (const char* selfLink : step.SelfLinks)
            if (SameName(selfLink, name)) pair.Rule = TColumnRule::SelfLink;
        pairs.push_back(pair);
    }

    QHash<QString, TColumnDefault> defaults;
    bool defaultsRead = false;
    for (int i = 0; i < dst.FieldCount(); ++i) {
        const QString name = dst.Fields(i).FieldName();
        if (SameName(name, PlanKeyField) || src.FindField(name)) continue;
        if (!defaultsRead) defaults = ReadColumnDefaults(dest_, table);
        defaultsRead = true;
        const TColumnDefault found = defaults.value(name.toLower());
        TColumnPair pair;
        pair.Name = name;
        pair.Dest = i;
        pair.DestType = dst.Fields(i).DataType();
        pair.Rule = TColumnRule::DestOnly;
        bool known = found.Known;
        if (known) {
            try {
                pair.Default = db::ConvertToFieldType(found.Value, pair.DestType);
            } catch (const db::EDatabaseError&) {
                known = false;
            }
        }
        if (!known) {
            check.Notices << "столбец " + name + " есть только в приемнике; его значение по умолчанию " +
                                 (found.Text.isEmpty() ? QString("неизвестно") : "(" + found.Text + ")") +
                                 " не проверяется";
            continue;
        }
        pairs.push_back(pair);
    }
    return pairs;
}

// What the destination must hold for one source value of the row whose copy
// has key `destKey`. `failure` gets a text when the value cannot be converted.
QVariant TChecker::Expected(const TColumnPair& pair, const QString& table, const QVariant& value, qint32 destKey,
                            QString& failure) const {
    if (pair.Rule == TColumnRule::DestOnly) return pair.Default;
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
            const double ole =
                db::IsDateKind(pair.DestType) ? db::DateTimeToOle(converted.toDateTime()) : converted.toDouble();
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
    const QString& target = pair.Rule == TColumnRule::SelfLink ? table : pair.LinkTable;
    const std::optional<int> row = KeyMap().FindOld(target, key);
    if (!row) return QVariant();
    const qint32 newKey = KeyMap().Row(*row).ValueNew;
    // A link into the table itself is resolved while the table is copied:
    // only rows saved before this one, which got smaller keys, are known.
    if (pair.IntoItself && (destKey == NoDestKey || newKey >= destKey)) return QVariant();
    return QVariant(qlonglong(newKey));
}

std::optional<QString> TChecker::RowDifference(const QString& table, const std::vector<TColumnPair>& pairs,
                                               db::TADOQuery& src, int srcRow, db::TADOQuery& dst, int dstRow,
                                               qint32 destKey) const {
    for (const TColumnPair& pair : pairs) {
        QString failure;
        const QVariant source = pair.Source < 0 ? QVariant() : src.CellValue(srcRow, pair.Source);
        const QVariant expected = Expected(pair, table, source, destKey, failure);
        const QVariant actual = dst.CellValue(dstRow, pair.Dest);
        if (failure.isEmpty() && SameValue(expected, actual, pair.DestType)) continue;
        return "поле " + pair.Name + ": " +
               (failure.isEmpty() ? "ожидается " + ShowValue(expected, pair.DestType) + ", в приемнике " +
                                        ShowValue(actual, pair.DestType)
                                  : "значение источника не приводится к типу приемника: " + failure);
    }
    return std::nullopt;
}

// Without the run's map: the i-th row read is the i-th key handed out.
void TChecker::PairInReadOrder(const QString& table, db::TADOQuery& src, db::TADOQuery& dst, int srcKey, int dstKey) {
    std::vector<qint32> destKeys;
    destKeys.reserve(size_t(dst.RecordCount()));
    for (int row = 0; row < dst.RecordCount(); ++row)
        destKeys.push_back(static_cast<qint32>(dst.CellValue(row, dstKey).toLongLong()));
    std::sort(destKeys.begin(), destKeys.end());
    const int paired = std::min(src.RecordCount(), int(destKeys.size()));
    for (int row = 0; row < paired; ++row)
        ownKeyMap_.Append(table, static_cast<qint32>(src.CellValue(row, srcKey).toLongLong()), destKeys[size_t(row)]);
}

void TChecker::CompareByKey(const QString& table, const std::vector<TColumnPair>& pairs, db::TADOQuery& src,
                            db::TADOQuery& dst, int srcKey, int dstKey, TTableCheck& check) {
    if (!runKeyMap_) PairInReadOrder(table, src, dst, srcKey, dstKey);
    const TdxMemData& keyMap = KeyMap();
    QHash<qint32, int> destRowOfKey;
    destRowOfKey.reserve(dst.RecordCount());
    for (int row = 0; row < dst.RecordCount(); ++row)
        destRowOfKey.insert(static_cast<qint32>(dst.CellValue(row, dstKey).toLongLong()), row);

    QString difference;
    const auto note = [&](const QString& text) {
        if (difference.isEmpty()) difference = text;
    };
    for (int row = 0; row < src.RecordCount(); ++row) {
        const qint32 oldKey = static_cast<qint32>(src.CellValue(row, srcKey).toLongLong());
        const std::optional<int> mapped = keyMap.FindOld(table, oldKey);
        if (!mapped) {
            note(QString("строка источника kod %1 не перенесена в приемник").arg(oldKey));
            continue;
        }
        const qint32 newKey = keyMap.Row(*mapped).ValueNew;
        const int destRow = destRowOfKey.value(newKey, -1);
        if (destRow < 0) {
            note(QString("строки kod %1 (kod источника %2) нет в приемнике").arg(newKey).arg(oldKey));
            continue;
        }
        if (const std::optional<QString> wrong = RowDifference(table, pairs, src, row, dst, destRow, newKey)) {
            note(QString("строка kod источника %1, kod приемника %2, ").arg(oldKey).arg(newKey) + *wrong);
        } else {
            ++check.Matches;
        }
    }
    for (int row = 0; row < dst.RecordCount(); ++row) {
        const qint32 key = static_cast<qint32>(dst.CellValue(row, dstKey).toLongLong());
        if (!keyMap.FindNew(table, key)) note(QString("лишняя строка в приемнике: kod %1").arg(key));
    }
    if (!difference.isEmpty()) check.FirstDifference = difference;
}

// Rows are counted under the text of their expected values; each destination
// row takes one of its kind.
void TChecker::CompareAsMultiset(const QString& table, const std::vector<TColumnPair>& pairs, db::TADOQuery& src,
                                 db::TADOQuery& dst, TTableCheck& check) {
    QHash<QString, int> expectedRows;
    for (int row = 0; row < src.RecordCount(); ++row) {
        QString key;
        for (const TColumnPair& pair : pairs) {
            QString failure;
            const QVariant source = pair.Source < 0 ? QVariant() : src.CellValue(row, pair.Source);
            const QVariant expected = Expected(pair, table, source, NoDestKey, failure);
            if (!failure.isEmpty()) {
                check.FirstDifference = QString("строка источника %1, поле %2: значение не приводится к типу "
                                                "приемника: %3")
                                            .arg(row + 1)
                                            .arg(pair.Name, failure);
                return;
            }
            key += ValueKey(expected, pair.DestType) + QChar(0);
        }
        ++expectedRows[key];
    }
    for (int row = 0; row < dst.RecordCount(); ++row) {
        QString key;
        QStringList shown;
        for (const TColumnPair& pair : pairs) {
            const QVariant actual = dst.CellValue(row, pair.Dest);
            key += ValueKey(actual, pair.DestType) + QChar(0);
            shown << pair.Name + "=" + ShowValue(actual, pair.DestType);
        }
        const auto found = expectedRows.find(key);
        if (found != expectedRows.end() && *found > 0) {
            --*found;
            ++check.Matches;
        } else if (check.FirstDifference.isEmpty()) {
            check.FirstDifference = "строка приемника без пары в источнике: " + shown.join(", ");
        }
    }
    if (check.FirstDifference.isEmpty() && check.Matches < check.SourceRows)
        check.FirstDifference =
            QString("строк источника без пары в приемнике: %1").arg(check.SourceRows - check.Matches);
}

void TChecker::Compare(const TPlanStep& step, TTableCheck& check) {
    const QString table = QString(step.Table).toLower();
    db::TADOQuery src(&source_);
    db::TADOQuery dst(&dest_);
    // The engine's own statement, so rows come in the order it copied them.
    src.SetSQL("select * from " + table + (step.Descending ? "\r\n order by " + QString(PlanKeyField) + " desc" : ""));
    dst.SetSQL("select * from " + table);
    src.Open();
    dst.Open();
    check.SourceRows = src.RecordCount();
    check.DestRows = dst.RecordCount();
    const std::vector<TColumnPair> pairs = PairColumns(step, src, dst, check);

    db::TField* srcKey = src.FindField(PlanKeyField);
    db::TField* dstKey = dst.FindField(PlanKeyField);
    if (!srcKey) {
        check.Notices << "в источнике нет столбца kod: строки сравниваются без ключа";
        CompareAsMultiset(table, pairs, src, dst, check);
    } else if (!dstKey) {
        check.FirstDifference = "в приемнике нет столбца kod";
    } else {
        CompareByKey(table, pairs, src, dst, srcKey->Index(), dstKey->Index(), check);
    }
    if (check.SourceRows != check.DestRows)
        check.FirstDifference =
            QString("строк в источнике %1, в приемнике %2").arg(check.SourceRows).arg(check.DestRows) +
            (check.FirstDifference.isEmpty() ? QString() : "; " + check.FirstDifference);
}

}  // namespace

bool TTransferCheckResult::Passed() const { return Mismatches() == 0; }

int TTransferCheckResult::Mismatches() const {
    return int(std::count_if(Tables.begin(), Tables.end(), [](const TTableCheck& table) { return !table.Passed(); }));
}

int TTransferCheckResult::Checked() const {
    return int(std::count_if(Tables.begin(), Tables.end(),
                             [](const TTableCheck& table) { return table.State != TTableCheckState::Skipped; }));
}

struct TStepChecker::TImpl {
    TChecker checker;
};

TStepChecker::TStepChecker(db::TADOConnection& source, db::TADOConnection& dest, const TTransferSettings& settings,
                           const TdxMemData* keyMap)
    : impl_(new TImpl{TChecker(source, dest, settings, keyMap)}) {}

TStepChecker::~TStepChecker() = default;

TTableCheck TStepChecker::Check(const TPlanStep& step) { return impl_->checker.Check(step); }

TTransferCheckResult CheckTransfer(db::TADOConnection& source, db::TADOConnection& dest,
                                   const TTransferSettings& settings, const TdxMemData* keyMap,
                                   const std::function<void(const TTableCheck&)>& onTable) {
    TTransferCheckResult result;
    result.SourceVersion = settings.SourceVersion;
    TStepChecker checker(source, dest, settings, keyMap);
    for (const TPlanStep& step : TransferPlan()) {
        result.Tables.push_back(checker.Check(step));
        if (onTable) onTable(result.Tables.back());
    }
    return result;
}

QString CheckVerdict(const TTransferCheckResult& result) { return CheckVerdict(result.Mismatches(), result.Checked()); }

QString CheckVerdict(int mismatches, int checked) {
    if (mismatches == 0)
        return QString("Проверка пройдена: приемник совпадает с источником, таблиц проверено: %1").arg(checked);
    return QString("Проверка НЕ пройдена: таблиц с расхождениями: %1 из %2").arg(mismatches).arg(checked);
}

QString CheckNotRunText(const QString& databaseMessage) { return "Проверка не выполнена: " + databaseMessage; }
