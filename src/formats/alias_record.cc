/*
 * Turns an AliasRecord into the big-endian bytes of a classic alias record and back. Encoding
 * writes a fixed 150-byte version 2 header, appends tagged variable-length fields and an end tag,
 * then fills in the total size. Parsing accepts versions 2 and 3: it checks version and size,
 * takes the short names from a version 2 header, then lets the tags add to or replace them. Header
 * offsets are implied by the order of writes on one side and spelled out as numbers on the other,
 * so the two must change together. Failure on either side is nullopt.
 */
#include "formats/alias_record.h"

#include <algorithm>

#include "base/big_endian.h"
#include "base/paths.h"
#include "base/strings.h"
#include "base/utf16.h"

namespace vantrel {
namespace {

using big_endian::Fits;
using big_endian::Get16;
using big_endian::Get32;
using big_endian::Put16;
using big_endian::Put32;

constexpr std::size_t kVersion2FixedSize = 150;
constexpr std::size_t kVersion3FixedSize = 58;
// Bytes of text; the field takes one more for its length. In version 2 the volume name thus fills
// offsets 10 to 37 and the target name 50 to 113.
constexpr std::size_t kVolumeNameMax = 27;
constexpr std::size_t kTargetNameMax = 63;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

enum Tag : std::uint16_t {
  kParentName = 0,
  kUnicodeTargetName = 14,
  kUnicodeVolumeName = 15,
  kPathOnVolume = 18,
  kVolumePath = 19,
  // Ours: the target's and its folder's device, inode and birth time. Apple's
  // tags run from 0 to 21; 'VT' is far from any of them.
  kVantrelIdentity = 0x5654,
  kEnd = 0xFFFF,
};

// The identity tag's layout; a later layout gets another number.
constexpr std::uint16_t kIdentityLayout = 1;
// Bits, combined with OR: 3 means the target's birth time is known and a parent follows whose
// birth time is not.
constexpr std::uint16_t kTargetBirthKnown = 1, kHasParent = 2, kParentBirthKnown = 4;
// Device, inode and seconds at 8 bytes each, then nanoseconds at 4.
constexpr std::size_t kIdentitySize = 28;

// HFS names cannot hold ":", which a POSIX name shows as "/", and the other way round.
std::string SwapColonsAndSlashes(std::string_view name) {
  std::string out(name);
  // Both swaps happen in one pass, so "a:b/c" becomes "a/b:c"; two replacements in turn would
  // merge the characters. Applying it twice gives the name back, which is why encoding and parsing
  // share it.
  for (char& c : out) c = c == ':' ? '/' : c == '/' ? ':' : c;
  return out;
}

// A Pascal string of at most `max` bytes, cut where a UTF-8 character starts.
std::string PascalString(std::string_view text, std::size_t max) {
  // With `max` 27 and a two-byte character at bytes 26 and 27, the length drops from 27 to 26 and
  // the character is left out whole.
  std::size_t length = std::min(text.size(), max);
  while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  // The field keeps its full width of `max` + 1 whatever the text, zero-padded, so the fields
  // after it stay at their offsets.
  std::string out(max + 1, '\0');
  out[0] = static_cast<char>(length);
  out.replace(1, length, text.substr(0, length));
  return out;
}

// The caller must have checked that the whole field lies within `bytes`; a length byte above `max`
// would run into the next field and is refused.
std::optional<std::string> ReadPascalString(std::string_view bytes, std::size_t at, std::size_t max) {
  const std::size_t length = big_endian::Get8(bytes, at);
  if (length > max) return std::nullopt;
  return std::string(bytes.substr(at + 1, length));
}

// An unknown birth time is written as zeros to keep the size fixed; the flags in IdentityTag tell
// it from a real zero.
void PutIdentity(std::string& out, const FileIdentity& identity) {
  big_endian::Put64(out, identity.device);
  big_endian::Put64(out, identity.inode);
  big_endian::Put64(out, static_cast<std::uint64_t>(identity.birth ? identity.birth->seconds : 0));
  Put32(out, identity.birth ? identity.birth->nanoseconds : 0);
}

FileIdentity ReadIdentity(std::string_view bytes, std::size_t at, bool birth_known) {
  FileIdentity identity{big_endian::Get64(bytes, at), big_endian::Get64(bytes, at + 8), std::nullopt};
  if (birth_known) {
    identity.birth = BirthTime{static_cast<std::int64_t>(big_endian::Get64(bytes, at + 16)), Get32(bytes, at + 24)};
  }
  return identity;
}

std::string IdentityTag(const FileIdentity& target, const std::optional<FileIdentity>& parent) {
  std::string out;
  Put16(out, kIdentityLayout);
  Put16(out, static_cast<std::uint16_t>((target.birth ? kTargetBirthKnown : 0) | (parent ? kHasParent : 0) |
                                        (parent && parent->birth ? kParentBirthKnown : 0)));
  PutIdentity(out, target);
  if (parent) PutIdentity(out, *parent);
  return out;
}

// An identity tag of a layout we do not know is skipped like any unknown tag.
void ReadIdentityTag(std::string_view data, AliasRecord& record) {
  // 32 bytes at least: layout, flags and the target's identity.
  if (data.size() < 4 + kIdentitySize || Get16(data, 0) != kIdentityLayout) return;
  const std::uint16_t flags = Get16(data, 2);
  record.target_identity = ReadIdentity(data, 4, flags & kTargetBirthKnown);
  // A parent that is flagged but cut short is dropped, while the target's identity stays.
  if ((flags & kHasParent) && data.size() >= 4 + 2 * kIdentitySize) {
    record.parent_identity = ReadIdentity(data, 4 + kIdentitySize, flags & kParentBirthKnown);
  }
}

// Refuses data whose length does not fit 16 bits, leaving `out` as it was. The stored length
// leaves out the padding byte: 5 bytes of data take 4 + 5 + 1 = 10.
bool PutTag(std::string& out, std::uint16_t tag, std::string_view data) {
  if (data.size() > 0xFFFF) return false;
  Put16(out, tag);
  Put16(out, static_cast<std::uint16_t>(data.size()));
  out += data;
  if (data.size() % 2 != 0) out += '\0';
  return true;
}

std::string UnicodeName(std::string_view utf8) {
  const std::string units = Utf16FromUtf8(utf8, ByteOrder::kBigEndian);
  std::string out;
  // Counts UTF-16 units, not bytes. A count too large for 16 bits would wrap, but such a name also
  // exceeds what PutTag takes, so the record is refused.
  Put16(out, static_cast<std::uint16_t>(units.size() / 2));
  return out + units;
}

std::optional<std::string> ReadUnicodeName(std::string_view data) {
  // The count is checked against the tag's own data, so a bad one cannot reach into the next tag;
  // bytes beyond it are ignored.
  if (data.size() < 2 || !Fits(data.size(), 2, std::uint64_t{Get16(data, 0)} * 2)) return std::nullopt;
  return Utf8FromUtf16(data.substr(2, std::size_t{Get16(data, 0)} * 2), ByteOrder::kBigEndian);
}

std::string WithoutTrailingNuls(std::string_view text) {
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return std::string(text);
}

// False when a tag's data runs past the record or stray bytes remain at the end. Unknown tags are
// stepped over, and a repeated tag overrides the earlier one.
bool ReadTags(std::string_view bytes, std::size_t at, AliasRecord& record) {
  while (Fits(bytes.size(), at, 4)) {
    const std::uint16_t tag = Get16(bytes, at);
    const std::uint16_t length = Get16(bytes, at + 2);
    if (tag == kEnd) return true;
    if (!Fits(bytes.size(), at + 4, length)) return false;
    const std::string_view data = bytes.substr(at + 4, length);
    switch (tag) {
      case kParentName: record.parent_name = SwapColonsAndSlashes(data); break;
      case kUnicodeTargetName:
        // A malformed Unicode name leaves the one from the header in place.
        if (auto name = ReadUnicodeName(data)) record.target_name = *name;
        break;
      case kUnicodeVolumeName:
        if (auto name = ReadUnicodeName(data)) record.volume_name = *name;
        break;
      case kPathOnVolume: record.path_on_volume = WithoutTrailingNuls(data); break;
      case kVolumePath: record.volume_path = WithoutTrailingNuls(data); break;
      case kVantrelIdentity: ReadIdentityTag(data, record); break;
      default: break;
    }
    // Skips the padding after odd data. If the last tag lacks its padding byte, this lands one
    // past the end, which the final comparison accepts.
    at += 4 + length + length % 2;
  }
  // Some writers stop at the record's end without the end tag.
  return at >= bytes.size();
}

}  // namespace

std::optional<std::string> AliasRecord::PosixPath() const {
  // The volume path alone does not name the target; without a volume path, the path is taken from
  // the root.
  if (!path_on_volume) return std::nullopt;
  return StringByAppendingPathComponent(volume_path.value_or("/"), *path_on_volume);
}

std::optional<std::string> EncodeAliasRecord(const AliasRecord& record) {
  std::string out;
  Put32(out, 0);  // user type
  Put16(out, 0);  // size, set below
  Put16(out, 2);
  Put16(out, static_cast<std::uint16_t>(record.kind));
  out += PascalString(SwapColonsAndSlashes(record.volume_name), kVolumeNameMax);
  Put32(out, 0);  // volume creation date: unknown
  out += "H+";
  Put16(out, 0);  // fixed disk
  Put32(out, kNoId);  // parent folder ID: HFS catalog IDs mean nothing here
  out += PascalString(SwapColonsAndSlashes(record.target_name), kTargetNameMax);
  Put32(out, kNoId);
  Put32(out, record.target_creation_date);
  Put32(out, record.type);
  Put32(out, record.creator);
  Put16(out, 0xFFFF);  // no levels up to a relative-to file
  Put16(out, 0xFFFF);
  Put32(out, 0);  // volume attributes
  Put16(out, 0);  // file system ID
  // The fields above come to 140 bytes; the last 10 of the header stay zero.
  out.resize(kVersion2FixedSize, '\0');

  // Gathers the result of each tag, so one that did not fit fails the record at the end rather
  // than being silently left out.
  bool fits = true;
  if (!record.parent_name.empty()) fits &= PutTag(out, kParentName, SwapColonsAndSlashes(record.parent_name));
  // A Linux name need not be UTF-8; the Mac reads the name from the path then.
  if (IsValidUtf8(record.target_name)) fits &= PutTag(out, kUnicodeTargetName, UnicodeName(record.target_name));
  if (record.path_on_volume) fits &= PutTag(out, kPathOnVolume, *record.path_on_volume);
  if (record.volume_path) fits &= PutTag(out, kVolumePath, *record.volume_path);
  if (record.target_identity) {
    fits &= PutTag(out, kVantrelIdentity, IdentityTag(*record.target_identity, record.parent_identity));
  }
  fits &= PutTag(out, kEnd, "");
  // Tags that fit one by one can still be too much together: two of 40000 bytes overflow the
  // 16-bit size field.
  if (!fits || out.size() > 0xFFFF) return std::nullopt;
  big_endian::Set16(out, 4, static_cast<std::uint16_t>(out.size()));
  return out;
}

std::optional<AliasRecord> ParseAliasRecord(std::string_view bytes) {
  // Enough to read the size and version; later reads rely on the check against the fixed size.
  if (bytes.size() < 8) return std::nullopt;
  const std::size_t size = Get16(bytes, 4);
  const std::uint16_t version = Get16(bytes, 6);
  const std::size_t fixed = version == 2 ? kVersion2FixedSize : version == 3 ? kVersion3FixedSize : 0;
  if (fixed == 0 || size < fixed || size > bytes.size()) return std::nullopt;
  // Bytes after the stated size are not part of the record and must not be read as tags.
  bytes = bytes.substr(0, size);

  AliasRecord record;
  const std::uint16_t kind = Get16(bytes, 8);
  // Checked before the cast, so that `kind` holds no value beyond 0 and 1.
  if (kind > 1) return std::nullopt;
  record.kind = static_cast<AliasKind>(kind);
  // From version 3 the names come from tags alone, and the date, type and creator keep their
  // defaults.
  if (version == 2) {
    const auto volume_name = ReadPascalString(bytes, 10, kVolumeNameMax);
    const auto target_name = ReadPascalString(bytes, 50, kTargetNameMax);
    if (!volume_name || !target_name) return std::nullopt;
    record.volume_name = SwapColonsAndSlashes(*volume_name);
    record.target_name = SwapColonsAndSlashes(*target_name);
    record.target_creation_date = Get32(bytes, 118);
    record.type = Get32(bytes, 122);
    record.creator = Get32(bytes, 126);
  }
  if (!ReadTags(bytes, fixed, record)) return std::nullopt;
  return record;
}

}  // namespace vantrel
