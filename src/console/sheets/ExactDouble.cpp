/*
 * Tells whether a decimal text survives a double: it is parsed, printed back in the shortest fixed
 * form, and the two spellings are compared in canonical form.
 */
#include "ExactDouble.h"

#include <QLocale>
#include <QString>
#include <cmath>

namespace {

// A decimal text without '+', leading zeros, trailing zeros of the fraction
// or a point that ends it; every zero is "0".
QString Canonical(QString text) {
    bool negative = false;
    if (text.startsWith('+') || text.startsWith('-')) {
        negative = text.startsWith('-');
        text.remove(0, 1);
    }
    // End zeros are cut only where there is a point, as those of "100" carry value; "-00.50" ends
    // as "-0.5".
    if (text.contains('.')) {
        while (text.endsWith('0')) text.chop(1);
        if (text.endsWith('.')) text.chop(1);
    }
    qsizetype zeros = 0;
    while (zeros < text.size() && text[zeros] == '0') ++zeros;
    text.remove(0, zeros);
    if (text.isEmpty() || text.startsWith('.')) text.prepend('0');
    if (text == "0") return text;
    return negative ? '-' + text : text;
}

}  // namespace

std::optional<double> ExactDouble(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    const QString text = value.toString();
    bool ok = false;
    const double number = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(number)) return std::nullopt;
    // The 'f' format prints no exponent, so a text "1E5" does not match "100000" and yields
    // nothing.
    if (Canonical(text) != Canonical(QString::number(number, 'f', QLocale::FloatingPointShortest))) return std::nullopt;
    return number;
}
