// Alias records from anywhere ('alis' resources of files copied from a Mac):
// parsing never reads past the record, and what it finds survives a rewrite.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/alias_record.h"
#include "base/strings.h"

using vantrel::AliasRecord;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto record = vantrel::ParseAliasRecord(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!record) return 0;
  const auto bytes = vantrel::EncodeAliasRecord(*record);
  if (!bytes) return 0;  // longer than a record may be
  const auto reread = vantrel::ParseAliasRecord(*bytes);
  if (!reread || reread->kind != record->kind || reread->PosixPath() != record->PosixPath()) std::abort();
  if (reread->target_identity.has_value() != record->target_identity.has_value()) std::abort();
  if (record->target_identity && (reread->target_identity->inode != record->target_identity->inode ||
                                  reread->target_identity->birth != record->target_identity->birth)) {
    std::abort();
  }
  if (vantrel::IsValidUtf8(record->target_name) && reread->target_name != record->target_name) std::abort();
  return 0;
}
