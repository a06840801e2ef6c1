// Whether a PE file holds the program that the system loaded as an image:
// the running installer reads its payload from a file, and that file must
// be the one it was started from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace velmor {

// Compares the file's headers and every section the image cannot write
// with the loaded image at image (image_size bytes, the address where the
// system put it). The file's bytes are first moved to that address with
// its own base relocations; the header's ImageBase (which the loader sets
// to the address), the import address table and the load configuration
// (which the loader fills in) are left out. True only when everything
// compared is equal; a file that is no PE image, or whose headers do not
// fit the image, is no match.
bool FileMatchesImage(File& file, const uint8_t* image, size_t image_size);

}  // namespace velmor
