#pragma once

#include <QList>
#include <QPixmap>

// The pictures of DataGlobal->ImageList2, by index.
enum TStartupImage {
    imgFileBase,
    imgMySql,
    imgOracle,
    imgAdd,
    imgEdit,
    imgDelete,
    imgUser,
    imgPassword,
    imgOk,
    imgCancel,
    imgAdmin,
    imgWarning,
    imgInfo,
    StartupImageCount
};

// 13 pictures of 16 × 16. Needs a running QGuiApplication.
QList<QPixmap> MakeStartupImages();

// One of those pictures at size × size pixels, e.g. for the desktop icon.
QPixmap DrawStartupImage(TStartupImage image, int size);
