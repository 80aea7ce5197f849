/*
 * Turns a TExcelSheet into a BIFF4 record stream. SaveToFile checks the limits, opens a
 * TBiffStream and drives a TWriter through globals, header, rows and EOF, in that order. The
 * writer settles one cell kind per column beforehand and picks the cell records by it, going from
 * RK to NUMBER or from a number to text where a value does not fit. Cells name XFs, and XFs name
 * fonts and colours, by position alone, so adding or moving a FONT, XF or palette entry shifts the
 * numbers used in the constants and tables here.
 */
#include "TdxDBGridExportExcel.h"

#include "EExportError.h"
#include "ExactDouble.h"
#include "TBiffStream.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

enum TRecordType : std::uint16_t {
    rtEof = 0x000A,
    rtCodePage = 0x0042,
    rtColInfo = 0x007D,
    rtGuts = 0x0080,
    rtPalette = 0x0092,
    rtDimensions = 0x0200,
    rtNumber = 0x0203,
    rtLabel = 0x0204,
    rtFont = 0x0231,
    rtRk = 0x027E,
    rtBof = 0x0409,
    rtFormat = 0x041E,
    rtXf = 0x0443,
};

constexpr std::uint16_t CodePage1251 = 1251;
constexpr int MaxTextBytes = 255;
constexpr std::uint16_t ColumnInfoXf = 15;
// An index into FixedXfs; that entry's first byte names font 6, the header font in WriteFonts().
constexpr std::uint16_t HeaderXf = 22;
constexpr int FixedXfCount = 29;
// The fixed fonts take indices 0 to 3 and 5 to 9, so column i has font 10 + i; the last column
// allowed, 245, gets 255, the most a byte holds.
constexpr int FirstColumnFont = 10;
// The colour index sits above three bits of line style: 20 * 8 + 1 = 0xA1.
constexpr std::uint8_t ThinBorderGridLines = 0xA1;  // thin line in colour 20
// An RK integer has 30 bits, sign included: -536870912 to 536870911.
constexpr std::int64_t RkMin = -(std::int64_t(1) << 29);
constexpr std::int64_t RkMax = (std::int64_t(1) << 29) - 1;

// Bytes 12 to 15 of XF 21 are the column entries' borders, filled in at writing.
constexpr std::uint8_t FixedXfs[FixedXfCount][12] = {
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0x00, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x01, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x01, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x02, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x02, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x01, 0x21, 0xF5, 0xFF, 0x20, 0xF8, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x01, 0x1F, 0xF5, 0xFF, 0x20, 0xF8, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x01, 0x20, 0xF5, 0xFF, 0x20, 0xF8, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x01, 0x1E, 0xF5, 0xFF, 0x20, 0xF8, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x01, 0x0D, 0xF5, 0xFF, 0x20, 0xF8, 0x00, 0xCE, 0x00, 0x00, 0x00, 0x00},
    {0x05, 0x00, 0x01, 0x00, 0x21, 0x78, 0x41, 0x03, 0x00, 0x00, 0x00, 0x00},
    {0x06, 0x00, 0x01, 0x00, 0x22, 0x78, 0x41, 0x02, 0x71, 0x71, 0x71, 0x71},
    {0x07, 0x00, 0x01, 0x00, 0x21, 0x78, 0xC1, 0x02, 0x00, 0x00, 0x00, 0x00},
    {0x05, 0x00, 0x01, 0x00, 0x22, 0x78, 0xC1, 0x02, 0xB9, 0xB9, 0xB9, 0xB9},
    {0x05, 0x00, 0x01, 0x00, 0x22, 0x78, 0xC1, 0x02, 0xB9, 0x00, 0xB9, 0x00},
    {0x08, 0x00, 0x01, 0x00, 0x22, 0x78, 0x41, 0x02, 0x71, 0x71, 0x71, 0x00},
    {0x09, 0x00, 0x01, 0x00, 0x21, 0x78, 0xC1, 0x02, 0xB9, 0xB9, 0xB9, 0xB9},
    {0x09, 0x00, 0x01, 0x00, 0x21, 0x78, 0xC1, 0x02, 0xB9, 0x00, 0xB9, 0x00},
};
constexpr int XfWithColumnBorders = 21;

// How a column's cells are written.
enum TCellKind { ckRk, ckNumber, ckExactNumber, ckText, ckHexBytes };

// Kinds not named here, large integers, dates and booleans among them, go as the text the grid
// shows.
TCellKind CellKindOf(db::TFieldType kind) {
    switch (kind) {
    case db::ftSmallint:
    case db::ftInteger:
    case db::ftWord:
    case db::ftAutoInc: return ckRk;
    case db::ftFloat:
    case db::ftCurrency:
    case db::ftBCD: return ckNumber;
    case db::ftFMTBcd: return ckExactNumber;
    case db::ftBytes: return ckHexBytes;
    default: return ckText;
    }
}

// The stored value as a number, a null as 0. The field types come through
// directly; QVariant's general conversion is many times slower.
std::int64_t IntegerOf(const QVariant& value) {
    // Reading through constData() is valid only because typeId() has just confirmed the stored
    // type; a case added here must cast to exactly that type.
    switch (value.typeId()) {
    case QMetaType::Int: return *static_cast<const int*>(value.constData());
    case QMetaType::LongLong: return *static_cast<const qlonglong*>(value.constData());
    default: return value.toLongLong();
    }
}

double NumberOf(const QVariant& value) {
    if (value.typeId() == QMetaType::Double) return *static_cast<const double*>(value.constData());
    return value.toDouble();
}

// Qt::AlignCenter contains AlignHCenter and so counts as centred; whatever is neither right nor
// centred, justified text included, goes left.
std::uint8_t AlignmentByte(Qt::Alignment alignment) {
    if (alignment & Qt::AlignRight) return 0x23;
    if (alignment & Qt::AlignHCenter) return 0x22;
    return 0x21;
}

// Height in twentieths of a point. A font sized in pixels has the whole
// point size the platform gives it at 96 pixels per inch (11 px is 8 pt).
std::uint16_t FontHeight(const QFont& font) {
    // pointSizeF() is negative for a font sized in pixels, which tells the two apart. 11 px gives
    // 8.25, rounded to 8, hence 160; a font of 8.25 pt keeps its fraction and gives 165.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : std::round(font.pixelSize() * 72.0 / 96.0);
    return static_cast<std::uint16_t>(std::lround(points * 20));
}

// The grid's fonts go by the Cyrillic face of their family. Gnumeric
// decodes an Excel 4.0 text by the face name of its cell's font alone (it
// skips CODEPAGE inside a worksheet) and knows the code page of these three
// faces only; the others read the file by CODEPAGE, and Windows maps each to
// its plain family.
QString CyrillicFace(const QFont& font) {
    const QString family = font.family();
    // The order of the tests matters: "DejaVu Sans Mono" is caught here by its "Mono", while "MS
    // Sans Serif" is kept out of the serif branch below by its "Sans" and ends as Arial.
    if (font.fixedPitch() || family.contains(QLatin1String("Courier"), Qt::CaseInsensitive) ||
        family.contains(QLatin1String("Mono"), Qt::CaseInsensitive))
        return QStringLiteral("Courier New CYR");
    if (family.contains(QLatin1String("Times"), Qt::CaseInsensitive) ||
        (family.contains(QLatin1String("Serif"), Qt::CaseInsensitive) &&
         !family.contains(QLatin1String("Sans"), Qt::CaseInsensitive)))
        return QStringLiteral("Times New Roman CYR");
    return QStringLiteral("Arial CYR");
}

// Writes the records of one sheet. The stream and the sheet are held by reference and must outlive
// the writer. The calls go WriteGlobals(), WriteHeader(), WriteRows(), WriteEof(), once each.
class TWriter {
public:
    TWriter(TBiffStream& out, const TExcelSheet& sheet) : out_(out), sheet_(sheet) {
        // kinds_ runs parallel to Columns, and WriteRows() takes its column count from it.
        for (const TExcelColumn& column : sheet.Columns) kinds_.push_back(CellKindOf(column.Kind));
    }

    void WriteGlobals() {
        Record(rtBof, [&] {
            out_.Put16(0x0000);
            out_.Put16(0x0010);
            out_.Put16(0x0000);
        });
        Record(rtCodePage, [&] { out_.Put16(CodePage1251); });
        Record(rtGuts, [&] {
            for (int i = 0; i < 4; ++i) out_.Put16(0);
        });
        WritePalette();
        WriteFonts();
        Record(rtFormat, [&] {
            out_.Put16(0);
            out_.PutText8(QStringLiteral("General"), MaxTextBytes);
        });
        WriteXfs();
        for (int i = 0; i < sheet_.Columns.size(); ++i)
            Record(rtColInfo, [&] {
                // 64 pixels give 2304, nine characters in units of 1/256. The product is taken in
                // 64 bits, and the clamp holds widths above 1820 pixels at 65535, where the 16-bit
                // field would otherwise wrap.
                const std::int64_t width = std::int64_t(sheet_.Columns[i].WidthPixels) * 36;
                out_.Put16(static_cast<std::uint16_t>(i));
                out_.Put16(static_cast<std::uint16_t>(i));
                out_.Put16(static_cast<std::uint16_t>(std::clamp<std::int64_t>(width, 0, 0xFFFF)));
                out_.Put16(ColumnInfoXf);
                out_.Put16(0);
                out_.Put16(0);
            });
        Record(rtDimensions, [&] {
            out_.Put16(0);
            // The end of the range is exclusive: the header in row 0 and n data rows give n + 1,
            // at most 16384.
            out_.Put16(static_cast<std::uint16_t>(sheet_.Rows->RowCount() + 1));
            out_.Put16(0);
            out_.Put16(static_cast<std::uint16_t>(sheet_.Columns.size()));
            out_.Put16(0);
        });
    }

    void WriteHeader() {
        for (int i = 0; i < sheet_.Columns.size(); ++i) Label(0, i, HeaderXf, sheet_.Columns[i].Header);
    }

    void WriteRows() {
        const TExcelRows& rows = *sheet_.Rows;
        const int rowCount = rows.RowCount();
        const int columnCount = int(kinds_.size());
        for (int r = 0; r < rowCount; ++r) {
            const auto row = static_cast<std::uint16_t>(r + 1);
            for (int c = 0; c < columnCount; ++c) {
                const auto xf = static_cast<std::uint16_t>(FixedXfCount + c);
                switch (kinds_[c]) {
                // A NULL becomes the number 0 in the numeric kinds, and an empty label in a text
                // column, as its display text is empty.
                case ckRk: Integer(row, c, xf, IntegerOf(rows.Value(r, c))); break;
                case ckNumber: Number(row, c, xf, NumberOf(rows.Value(r, c))); break;
                case ckExactNumber: ExactNumber(row, c, xf, rows.Value(r, c), rows.DisplayText(r, c)); break;
                case ckHexBytes:
                    // The temporary string lives to the end of the call, so the view that Label()
                    // takes of it stays valid.
                    Label(row, c, xf, QString::fromLatin1(rows.Value(r, c).toByteArray().toHex().toUpper()));
                    break;
                case ckText: Label(row, c, xf, rows.DisplayText(r, c)); break;
                }
            }
        }
    }

    void WriteEof() {
        Record(rtEof, [] {});
    }

private:
    template <typename F>
    void Record(std::uint16_t type, F&& body) {
        // A body that threw would skip End() and leave the stream inside a record, and one that
        // began another record would break the length of this one; bodies make Put calls only.
        out_.Begin(type);
        body();
        out_.End();
    }

    void WritePalette() {
        Record(rtPalette, [&] {
            out_.Put16(xcColourCount);
            // Written in the order of TExcelColour, so entry k gets colour index 8 + k:
            // xcHeaderFont is 8, xcGridLines 20.
            for (const QColor& colour : sheet_.Look.Colours) {
                const bool set = colour.isValid();
                out_.Put8(set ? colour.red() : 0);
                out_.Put8(set ? colour.green() : 0);
                out_.Put8(set ? colour.blue() : 0);
                out_.Put8(0);
            }
        });
    }

    void Font(const QFont& font, std::uint16_t colour) {
        std::uint16_t attributes = 0;
        if (font.bold()) attributes |= 1;
        if (font.italic()) attributes |= 2;
        if (font.underline()) attributes |= 4;
        if (font.strikeOut()) attributes |= 8;
        FontRecord(FontHeight(font), attributes, colour, CyrillicFace(font));
    }

    void FontRecord(std::uint16_t height, std::uint16_t attributes, std::uint16_t colour, const QString& name) {
        Record(rtFont, [&] {
            out_.Put16(height);
            out_.Put16(attributes);
            out_.Put16(colour);
            out_.PutText8(name, MaxTextBytes);
        });
    }

    void WriteFonts() {
        const TExcelLook& look = sheet_.Look;
        // The order of these calls gives the indices that the XFs name: these four are 0 to 3, the
        // five single ones 5 to 9, the columns' from 10 on.
        for (int i = 0; i < 4; ++i) FontRecord(200, 0, 0x7FFF, QStringLiteral("Arial"));
        // The format has no font index 4: the next record is index 5.
        Font(look.GridFont, 12);
        // The second argument is 8 plus the place in TExcelColour: 8 is xcHeaderFont, 10
        // xcGroupText, 12 xcGridFont, 16 xcBandFont, 18 xcFooterText.
        Font(look.HeaderFont, 8);
        Font(look.GridFont, 10);
        Font(look.BandFont, 16);
        Font(look.GridFont, 18);
        for (const TExcelColumn& column : sheet_.Columns) Font(column.Font, 12);
    }

    void WriteXfs() {
        const std::uint8_t border = sheet_.Look.GridLines ? ThinBorderGridLines : 0x00;
        for (int i = 0; i < FixedXfCount; ++i)
            Record(rtXf, [&] {
                // The table leaves out the record's 4 header bytes, so bytes 12 to 15 of XF 21 are
                // b = 8 to 11 here.
                for (int b = 0; b < 12; ++b) out_.Put8(i == XfWithColumnBorders && b >= 8 ? border : FixedXfs[i][b]);
            });
        for (int i = 0; i < sheet_.Columns.size(); ++i)
            Record(rtXf, [&] {
                // The same entry as XF 21 but for font and alignment; Put16 stores the low byte
                // first, so 0x0341 gives the table's 0x41, 0x03.
                out_.Put8(static_cast<std::uint8_t>(FirstColumnFont + i));
                out_.Put8(0x00);
                out_.Put16(0x0001);
                out_.Put8(AlignmentByte(sheet_.Columns[i].Alignment));
                out_.Put8(0x78);
                out_.Put16(0x0341);
                for (int b = 0; b < 4; ++b) out_.Put8(border);
            });
    }

    void Label(std::uint16_t row, int column, std::uint16_t xf, QStringView text) {
        out_.PutTextCell(rtLabel, row, static_cast<std::uint16_t>(column), xf, text, MaxTextBytes);
    }

    // Values outside the RK integer range go as NUMBER, so none is lost.
    void Integer(std::uint16_t row, int column, std::uint16_t xf, std::int64_t value) {
        if (value < RkMin || value > RkMax) {
            Number(row, column, xf, double(value));
            return;
        }
        // The two low bits are flags, bit 1 marking an integer: 5 becomes 22, -1 becomes
        // 0xFFFFFFFE. The shift drops the top two bits, which the range check above has made mere
        // copies of the sign.
        out_.PutCell(rtRk, row, static_cast<std::uint16_t>(column), xf, (static_cast<std::uint32_t>(value) << 2) | 2,
                     4);
    }

    // A number cell where a double holds the value, else its digits as text;
    // a NULL is 0, as in a column of doubles.
    void ExactNumber(std::uint16_t row, int column, std::uint16_t xf, const QVariant& value, QStringView text) {
        if (value.isNull()) return Number(row, column, xf, 0.0);
        if (const std::optional<double> number = ExactDouble(value)) return Number(row, column, xf, *number);
        Label(row, column, xf, text);
    }

    void Number(std::uint16_t row, int column, std::uint16_t xf, double value) {
        std::uint64_t bits;
        static_assert(sizeof bits == sizeof value);
        // The bits are copied, not converted; PutCell() then puts them in little-endian order
        // whatever the host's own.
        std::memcpy(&bits, &value, sizeof bits);
        out_.PutCell(rtNumber, row, static_cast<std::uint16_t>(column), xf, bits, 8);
    }

    TBiffStream& out_;
    const TExcelSheet& sheet_;
    std::vector<TCellKind> kinds_;
};

}  // namespace

QString TdxDBGridExportExcel::LimitError(int rowCount, int columnCount) {
    return SheetLimitError(QStringLiteral("Файл Excel 4.0"), MaxDataRows, MaxColumns, rowCount, columnCount);
}

void TdxDBGridExportExcel::SaveToFile(const QString& fileName, const TExcelSheet& sheet) {
    assert(sheet.Rows);
    const QString refusal = LimitError(sheet.Rows->RowCount(), int(sheet.Columns.size()));
    // Thrown before the stream exists, since its constructor truncates the file. The limits also
    // keep the writer's casts to 16 and 8 bits from losing anything.
    if (!refusal.isEmpty()) throw EExportError(refusal);

    TBiffStream out(fileName);
    TWriter writer(out, sheet);
    writer.WriteGlobals();
    writer.WriteHeader();
    try {
        // The rows' source may throw. It is called while a cell's arguments are evaluated, before
        // any byte of that cell is put, so WriteEof() finds the stream between two records.
        writer.WriteRows();
    } catch (...) {
        // End the file as far as it goes; the rows' own error is the one to report.
        writer.WriteEof();
        out.Finish();
        throw;
    }
    writer.WriteEof();
    // Write errors surface only here, as a failed stream drops later records silently.
    if (!out.Finish()) throw EExportError(out.ErrorString());
}
