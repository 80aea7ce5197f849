#include "TRowBatch.h"

#include <cassert>

namespace db {

void TRowBatch::Clear() {
    count_ = 0;
    assigned_.clear();
    types_.clear();
    values_.Reset();
    kept_.clear();
}

void TRowBatch::AddRow(const std::vector<quint8>& assigned, const std::vector<TParam>& values,
                       const std::vector<char>* kept) {
    // One kind of row: the same fields, each row kept or none.
    assert(Takes(assigned));
    assert(count_ == 0 || values.size() == types_.size());
    assert(size_t(count_) == kept_.size() ? count_ == 0 || kept : !kept && kept_.empty());
    if (count_ == 0) {
        assigned_ = assigned;
        types_.clear();
        for (const TParam& value : values) types_.push_back(value.Type);
    }
    for (const TParam& value : values) values_.AddCell(value.Value);
    if (kept) kept_.push_back(*kept);
    ++count_;
}

const std::vector<TParam>& TRowBatch::Params() {
    const size_t perRow = types_.size();
    DecodeRow(values_.Bytes().data(), perRow * size_t(count_), cells_);
    params_.clear();
    for (size_t i = 0; i < cells_.size(); ++i) params_.push_back({cells_[i], types_[i % perRow]});
    return params_;
}

}  // namespace db
