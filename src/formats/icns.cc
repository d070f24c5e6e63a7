#include "formats/icns.h"

#include "base/big_endian.h"

namespace vantrel {

std::optional<OSType> PngElementTypeForSize(unsigned pixels) {
  switch (pixels) {
    case 16: return FourCharCode("icp4");
    case 32: return FourCharCode("icp5");
    case 64: return FourCharCode("icp6");
    case 128: return FourCharCode("ic07");
    case 256: return FourCharCode("ic08");
    case 512: return FourCharCode("ic09");
    case 1024: return FourCharCode("ic10");
    default: return std::nullopt;
  }
}

std::string EncodeIconFamily(const std::vector<IconElement>& elements) {
  std::string out = "icns";
  big_endian::Put32(out, 0);
  for (const IconElement& element : elements) {
    big_endian::Put32(out, element.type);
    big_endian::Put32(out, static_cast<std::uint32_t>(8 + element.data.size()));
    out += element.data;
  }
  big_endian::Set32(out, 4, static_cast<std::uint32_t>(out.size()));
  return out;
}

}  // namespace vantrel
