#include "PortvaneImages.h"

#include "DGlobal.h"
#include "StartupImages.h"

#include <QDialogButtonBox>
#include <QPushButton>

QIcon ImageOf(const TImageList& images, int index) {
    return index >= 0 && index < images.Images.size() ? QIcon(images.Images.at(index)) : QIcon();
}

void SetOkCancelIcons(QDialogButtonBox* buttons, const TImageList& images) {
    if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setIcon(ImageOf(images, imgOk));
    if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel)) cancel->setIcon(ImageOf(images, imgCancel));
}
