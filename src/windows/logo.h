#pragma once
// The program's logo (192 x 46, drawn by tools/make_logo.sh): the title picture, and with its
// square badge at the left, the window icon.

#include <QIcon>
#include <QPixmap>

QPixmap logoPixmap();
QIcon logoIcon();
