#pragma once

#include "TBackend.h"
#include "TRowStore.h"

#include <vector>

namespace db {

// New or edited rows of one result held back to go to the database in one
// insert (TADOQuery::AddToBatch, SendBatch) or one update (AddEditToBatch,
// SendEditBatch): the values of each row (an edited row's key after them),
// the set of fields they all set, and, for a result that keeps its inserted
// rows, each new row as it will be stored once its key is known. One batch
// holds rows of one kind. The values are copied in,
// so the rows they came from may change at once.
class TRowBatch {
public:
    int Count() const { return count_; }
    // Bytes of the values held: a caller keeps a statement within the
    // server's packet limit by it.
    qsizetype ValueBytes() const { return qsizetype(values_.Bytes().size()); }
    void Clear();

    // For the result that fills and sends the batch:
    // The fields that every row sets (1 for a field set); empty while the batch is.
    const std::vector<quint8>& Assigned() const { return assigned_; }
    // True when a row setting the fields `assigned` may join.
    bool Takes(const std::vector<quint8>& assigned) const { return count_ == 0 || assigned_ == assigned; }
    // Adds a row: the values of the fields it sets, in column order (their
    // texts and bytes are copied in), and, for a result that keeps its new
    // rows, the row as it will be stored (`kept`, nullptr otherwise).
    void AddRow(const std::vector<quint8>& assigned, const std::vector<TParam>& values, const std::vector<char>* kept);
    // The values of every row, one row after the other, each with its
    // field's type; valid until the batch changes.
    const std::vector<TParam>& Params();
    // The rows as they will be stored; empty when they are not kept.
    const std::vector<std::vector<char>>& KeptRows() const { return kept_; }

private:
    int count_ = 0;
    std::vector<quint8> assigned_;
    std::vector<TFieldType> types_;  // of one row's values, in column order
    TRowWriter values_;              // every row's values, one row after the other
    std::vector<std::vector<char>> kept_;
    std::vector<TCell> cells_;
    std::vector<TParam> params_;
};

}  // namespace db
