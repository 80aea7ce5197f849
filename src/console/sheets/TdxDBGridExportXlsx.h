#pragma once

#include "TExcelSheet.h"

#include <QString>
#include <functional>

// The grid's .xlsx writer: an Excel workbook of one sheet with the exported
// columns and rows of a TExcelSheet, written by libxlsxwriter in its
// constant-memory mode, so memory does not grow with the rows.
//
// SaveToFile:
//  1. refuses, before the file is touched, a sheet that LimitError() finds
//     too large for the format;
//  2. creates the file, or truncates it, so an unwritable name fails at once
//     with the file layer's message;
//  3. writes the header row as row 0 in bold, frozen, and sets each
//     column's width to its on-screen width in pixels;
//  4. writes the rows from row 1 on, each cell by its column's field kind
//     (the table at CellKindOf): numbers as numbers, dates and times as date
//     cells with a Russian format, booleans as booleans, NULL as no cell,
//     texts whole; a value its column's kind does not hold goes as its text;
//  5. calls `progress` with the rows written every ProgressStep rows and at
//     the end;
//  6. closes the workbook, which writes the file.
// Raises EExportError for limits, a text longer than a cell holds and file
// errors; the file is then removed. Errors of the rows' source pass through
// unchanged, also after removing the file.
class TdxDBGridExportXlsx {
public:
    static constexpr int MaxDataRows = 1048575;  // a sheet has 1,048,576 rows, one is the header
    static constexpr int MaxColumns = 16384;
    static constexpr int ProgressStep = 4096;

    using TProgress = std::function<void(int rowsWritten)>;

    // Empty when the sheet fits the format; otherwise the refusal to show.
    static QString LimitError(int rowCount, int columnCount);

    static void SaveToFile(const QString& fileName, const TExcelSheet& sheet, const TProgress& progress = {});
};
