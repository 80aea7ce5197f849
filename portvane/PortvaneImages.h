#pragma once

#include <QIcon>

class QDialogButtonBox;
struct TImageList;

// Picture index of the program's image list (TStartupImage) as an icon;
// an empty icon when the list does not hold it.
QIcon ImageOf(const TImageList& images, int index);

// OK and Отмена with the image list's pictures, the same in every dialog.
void SetOkCancelIcons(QDialogButtonBox* buttons, const TImageList& images);
