#include "PortvaneImages.h"

#include "DGlobal.h"

QIcon ImageOf(const TImageList& images, int index) {
    return index >= 0 && index < images.Images.size() ? QIcon(images.Images.at(index)) : QIcon();
}
