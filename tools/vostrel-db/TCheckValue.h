#pragma once

#include "TFieldType.h"

#include <QString>
#include <QVariant>

// How the transfer checker compares one value. Both values are in the form
// of a destination field of `type` (db::ConvertToFieldType); NULL equals only
// NULL.
namespace vostrel {

// Numbers of the float kinds agree to 1e-9 of their size (drivers pass them
// as text); fixed-length texts agree without their trailing blanks, which a
// server may pad or strip.
bool SameValue(const QVariant& expected, const QVariant& actual, db::TFieldType type);

// A value as a difference text shows it: NULL, numbers, texts in quotes.
QString ShowValue(const QVariant& value, db::TFieldType type);

}  // namespace vostrel
