// The GIF decoder: the first image of a GIF87a/GIF89a file as an 8-bit TImage with a 6-bit palette,
// top row first (interlaced rows put in place). Read through the file layer.
#pragma once
#include "files/image.h"

TImage *GIF_Load(const char *path);
