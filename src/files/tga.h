// The TGA loader: true-colour, colour-mapped and grey TGA files, uncompressed or run-length coded,
// as a TImage with the bottom row first (files stored top row first are turned round).
#pragma once
#include "files/image.h"

TImage *TGA_Load(const char *path);
