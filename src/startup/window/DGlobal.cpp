#include "DGlobal.h"

#include "StartupImages.h"
#include "procAdmin.h"

#include <QWidget>

TDataGlobal* DataGlobal = nullptr;

TDataGlobal::TDataGlobal(QObject* owner) : QObject(owner) {
    ADOConnection1.LoginPrompt = false;
    ImageList2.Images = MakeStartupImages();
    EditStyleController.BorderStyle = TdxEditStyleController::xbsFlat;
}

int TDataGlobal::ShowMessageBox(const QString& text, const QString& caption, unsigned flags) {
    return ApplicationMessageBox(text, caption, flags);
}

int TDataGlobal::ShowConfirm(const QString& text) {
    return ShowMessageBox(text, "Подтверждение", mb::YesNo | mb::IconQuestion);
}

int TDataGlobal::ShowError(const QString& text) { return ShowMessageBox(text, "Ошибка", mb::IconWarning); }

int TDataGlobal::ShowInfo(const QString& text) { return ShowMessageBox(text, "Сообщение", mb::IconInformation); }

int TDataGlobal::ShowCritical(const QString& text) { return ShowMessageBox(text, "Критическая ошибка", mb::IconError); }

QString ReadDatabaseVersion() { return ReadDatabaseVersion(&DataGlobal->ADOConnection1); }

void ApplyEditStyle(QWidget* edit, const TdxEditStyleController& style) {
    switch (style.BorderStyle) {
    case TdxEditStyleController::xbsNone: edit->setStyleSheet("border: none;"); break;
    case TdxEditStyleController::xbsSingle: edit->setStyleSheet("border: 1px solid palette(shadow);"); break;
    case TdxEditStyleController::xbsThick: edit->setStyleSheet("border: 2px solid palette(shadow);"); break;
    case TdxEditStyleController::xbsFlat: edit->setStyleSheet("border: 1px solid palette(mid);"); break;
    case TdxEditStyleController::xbs3D: edit->setStyleSheet(QString()); break;
    }
}
