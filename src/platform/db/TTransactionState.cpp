#include "TTransactionState.h"

#include "EDatabaseError.h"

#include <cassert>

namespace db {

void TTransactionState::Began() {
    assert(!open_ && "one transaction at a time");
    open_ = true;
    cause_.clear();
}

void TTransactionState::Ended() {
    open_ = false;
    cause_.clear();
}

void TTransactionState::MarkLost(const QString& cause) {
    if (!open_ || Lost()) return;
    cause_ = cause.isEmpty() ? QStringLiteral("причина не сообщена") : cause;
}

void TTransactionState::RaiseLost() const {
    throw EDatabaseError("База данных сама прервала транзакцию, и все её изменения отменены (" + cause_ +
                         "). Команда не выполнена: до отката транзакции соединение не выполняет команд.");
}

}  // namespace db
