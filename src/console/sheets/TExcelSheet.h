#pragma once

#include "TFieldType.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <Qt>
#include <array>

// What the XLS writer needs to know of a grid: its look, the exported
// columns in on-screen order and the rows in display order. The export
// window fills it from its grid; tests fill it with fixed data.

struct TExcelColumn {
    db::TFieldType Kind = db::ftString;  // the kind of the column's field
    QString Header;                      // header text; empty when the caption is off
    int WidthPixels = 64;                // on-screen width
    Qt::Alignment Alignment = Qt::AlignLeft;
    QFont Font;  // the column's display font
};

// Colours of the grid, in the order of format colour indices 8 to 20.
// An invalid QColor is a colour that is not set; it is written as black.
enum TExcelColour {
    xcHeaderFont,
    xcHeaderBackground,
    xcGroupText,
    xcGroupBackground,
    xcGridFont,
    xcGridBackground,
    xcWindowFrame,
    xcWindow,
    xcBandFont,
    xcBandBackground,
    xcFooterText,
    xcFooterBackground,
    xcGridLines,
    xcColourCount
};

struct TExcelLook {
    std::array<QColor, xcColourCount> Colours;
    QFont GridFont;
    QFont HeaderFont;
    QFont BandFont;
    bool GridLines = true;
};

// The rows to export. Row and column count from 0 in display order; the
// column is an index into the exported column list. What Value and
// DisplayText return stays valid until the next call on the same rows, so
// a source that holds its cells hands them over without a copy.
class TExcelRows {
public:
    virtual ~TExcelRows() = default;
    virtual int RowCount() const = 0;
    // The stored value: a null QVariant for NULL, otherwise as db::TField::Value().
    virtual const QVariant& Value(int row, int column) const = 0;
    // The text as the grid shows it; empty for NULL.
    virtual QStringView DisplayText(int row, int column) const = 0;
};

struct TExcelSheet {
    TExcelLook Look;
    QList<TExcelColumn> Columns;
    const TExcelRows* Rows = nullptr;
};

// The refusal of a sheet larger than a file type holds ("<what> вмещает не
// более …"), or an empty text when it fits.
inline QString SheetLimitError(const QString& what, int maxRows, int maxColumns, int rowCount, int columnCount) {
    if (rowCount > maxRows)
        return QStringLiteral("%1 вмещает не более %2 строк данных, в результате их %3.")
            .arg(what)
            .arg(maxRows)
            .arg(rowCount);
    if (columnCount > maxColumns)
        return QStringLiteral("%1 вмещает не более %2 столбцов, в результате их %3.")
            .arg(what)
            .arg(maxColumns)
            .arg(columnCount);
    return {};
}
