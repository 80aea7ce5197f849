#pragma once

#include "TTransferTexts.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

// Work-log lines without their timestamps, so two runs can be compared line
// by line; a line without a stamp stays as it is.
inline QStringList Unstamped(const QStringList& lines)
{
    const QLocale locale = QLocale::system();
    const QString format = TransferLogStampFormat();
    QStringList result;
    for (const QString& line : lines) {
        QString text = line;
        for (qsizetype colon = line.indexOf(": "); colon >= 0 && colon < 40; colon = line.indexOf(": ", colon + 1)) {
            if (locale.toDateTime(line.left(colon), format).isValid()) {
                text = line.mid(colon + 2);
                break;
            }
        }
        result << text;
    }
    return result;
}
