#pragma once

#include "TFieldType.h"

#include <QString>
#include <QVariant>

// How the check after a transfer compares one value. Both values are in the
// form of a destination field of `type` (db::ConvertToFieldType); NULL equals
// only NULL.

// Numbers of the float kinds agree to 1e-9 of their size (drivers pass them
// as text); fixed-length texts agree without their trailing blanks, which a
// server may pad or strip.
bool SameValue(const QVariant& expected, const QVariant& actual, db::TFieldType type);

// A text that is equal for two values exactly when SameValue holds, but for
// floats, which it rounds to 9 significant digits: the key under which a row
// of a table without a key column is counted.
QString ValueKey(const QVariant& value, db::TFieldType type);

// A value as a difference text shows it: NULL, numbers, texts in quotes.
QString ShowValue(const QVariant& value, db::TFieldType type);
