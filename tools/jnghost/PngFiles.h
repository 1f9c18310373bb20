// PNG files of the host program: host bitmap storage written as 16-bit PNG, and PNG files
// read into host bitmaps (what the host hands a writer to save).
#pragma once

#include <string>

#include "bitmap.h"

namespace jnghost {

// Whether a storage type holds grey only (written as a grey PNG).
bool IsGreyStorage(int type);

// Writes the storage as 16-bit PNG: grey storage as grey, every other as RGBA.
bool WriteStoragePng(BitmapStorage& storage, const std::string& path, std::string& error);

// Reads a PNG into a new host bitmap: grey → 8- or 16-bit grey storage, RGB → 24- or
// 48-bit colour, anything with alpha → 32- or 64-bit colour with the alpha flag. 8-bit
// samples widen as v × 257. Null with a message on failure.
Bitmap* ReadPngBitmap(const std::string& path, std::string& error);

} // namespace jnghost
