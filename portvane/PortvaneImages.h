#pragma once

#include <QIcon>

struct TImageList;

// Picture index of the program's image list (TStartupImage) as an icon;
// an empty icon when the list does not hold it.
QIcon ImageOf(const TImageList& images, int index);
