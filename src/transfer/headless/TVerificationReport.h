#pragma once

#include <QString>

namespace vostrel {
struct TTableCheck;
struct TTransferCheckResult;
}

// The verification table that ends a headless transfer, one line per table
// of the plan as the checker finishes it, then the verdict.
QString VerificationHeader();
QString VerificationLine(const vostrel::TTableCheck& check);
QString VerificationVerdict(const vostrel::TTransferCheckResult& result);
