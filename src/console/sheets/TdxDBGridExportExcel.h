#pragma once

#include "TExcelSheet.h"

#include <QString>

// The grid's XLS writer: an Excel 4.0 (BIFF4) worksheet of the exported
// columns and rows of a TExcelSheet.
//
// SaveToFile:
//  1. refuses, before the file is touched, a sheet that LimitError() finds
//     too large for the format;
//  2. creates the file, or truncates it;
//  3. writes BOF, CODEPAGE 1251, GUTS, PALETTE, the FONTs (no index 4;
//     the grid's by their Cyrillic face: Arial CYR, Times New Roman CYR or
//     Courier New CYR),
//     FORMAT "General", the 29 fixed XFs and one per column, one COLINFO per
//     column and DIMENSIONS of the used range;
//  4. writes the header row as row 0 and the rows from row 1 on, one cell
//     per column, its record chosen by the column's field kind;
//  5. writes EOF, also when reading a row fails part-way: the file is then
//     closed and the error passed on.
// Texts are Windows-1251, each cut to the 255 bytes a text cell holds.
// Raises EExportError for limits and file errors; errors of the rows'
// source pass through unchanged.
class TdxDBGridExportExcel {
public:
    static constexpr int MaxDataRows = 16383;  // an Excel 4.0 sheet has 16,384 rows, one is the header
    static constexpr int MaxColumns = 246;     // the column's font index 10 + i fits in 8 bits

    // Empty when the sheet fits the format; otherwise the refusal to show.
    static QString LimitError(int rowCount, int columnCount);

    static void SaveToFile(const QString& fileName, const TExcelSheet& sheet);
};
