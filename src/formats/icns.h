// The 'icns' icon family: a header and typed image elements.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/four_char_code.h"

namespace vantrel {

struct IconElement {
  OSType type;
  std::string data;  // PNG bytes for the PNG element types
};

// The element type that holds a PNG of `pixels` square at scale 1:
// 'icp4' for 16, 'icp5' for 32, 'icp6' for 64, 'ic07' for 128, 'ic08' for
// 256, 'ic09' for 512, 'ic10' for 1024; nullopt for sizes without one (22,
// 24 and 48 have none).
std::optional<OSType> PngElementTypeForSize(unsigned pixels);

// 'icns', the total length, then the elements in the order given.
std::string EncodeIconFamily(const std::vector<IconElement>& elements);

}  // namespace vantrel
