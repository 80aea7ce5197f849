#pragma once

#include <QDialog>

// The database transfer window.
class TfrmExportDB : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExportDB(QWidget* owner);
};
