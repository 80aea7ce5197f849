#pragma once

#include <QString>

struct TTableCheck;

// The check table that ends a headless transfer, one line per table of the
// plan as the check finishes it; the verdict is CheckVerdict.
QString VerificationHeader();
QString VerificationLine(const TTableCheck& check);
