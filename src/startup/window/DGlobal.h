#pragma once

#include "TADOConnection.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>

// Windows message box flags and button identifiers the program uses.
namespace mb {
constexpr unsigned Ok = 0x00;
constexpr unsigned OkCancel = 0x01;
constexpr unsigned AbortRetryIgnore = 0x02;
constexpr unsigned YesNoCancel = 0x03;
constexpr unsigned YesNo = 0x04;
constexpr unsigned RetryCancel = 0x05;
constexpr unsigned IconError = 0x10;
constexpr unsigned IconQuestion = 0x20;
constexpr unsigned IconWarning = 0x30;
constexpr unsigned IconInformation = 0x40;
constexpr int IdOk = 1;
constexpr int IdCancel = 2;
constexpr int IdAbort = 3;
constexpr int IdRetry = 4;
constexpr int IdIgnore = 5;
constexpr int IdYes = 6;
constexpr int IdNo = 7;
}  // namespace mb

// The application's modal message box: the buttons and icon that the
// Windows flags name; returns the Windows identifier of the button pressed.
int ApplicationMessageBox(const QString& text, const QString& caption, unsigned flags);
// The caption of the start-up's own error boxes, before the data module shows any.
inline const QString StartupErrorCaption = QStringLiteral("Vostrel - Quarnel Ошибка");

class QWidget;

// Edit box look shared with the start-up library and the transfer window.
struct TdxEditStyleController {
    enum TBorderStyle { xbsNone, xbsSingle, xbsThick, xbsFlat, xbs3D };
    TBorderStyle BorderStyle = xbsFlat;
};

// Gives an edit box the controller's border.
void ApplyEditStyle(QWidget* edit, const TdxEditStyleController& style);

// Images handed to the start-up library: 13 pictures of 16 × 16.
struct TImageList {
    int Width = 16;
    int Height = 16;
    QList<QPixmap> Images;
};

// The shared data module: the source connection, the library's image list
// and edit style, and the standard message boxes.
class TDataGlobal : public QObject {
public:
    explicit TDataGlobal(QObject* owner = nullptr);

    db::TADOConnection ADOConnection1;
    TImageList ImageList2;
    TdxEditStyleController EditStyleController;

    // The application's modal message box; returns the Windows button identifier.
    int ShowMessageBox(const QString& text, const QString& caption, unsigned flags);
    int ShowConfirm(const QString& text);   // "Подтверждение", Yes/No, question
    int ShowError(const QString& text);     // "Ошибка", OK, warning
    int ShowInfo(const QString& text);      // "Сообщение", OK, information
    int ShowCritical(const QString& text);  // "Критическая ошибка", OK, error
};

extern TDataGlobal* DataGlobal;

// The version of the database DataGlobal->ADOConnection1 is open on.
QString ReadDatabaseVersion();
