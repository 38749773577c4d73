// The BMP loader: uncompressed Windows bitmaps of 1, 4, 8 (with colour table), 16, 24 and 32 bits,
// as a TImage with the bottom row first and the 4-byte row padding removed.
#pragma once
#include "files/image.h"

TImage *BMP_Load(const char *path);
