#include "platform/file_stamp.h"

#include <time.h>

namespace vantrel {
namespace {

constexpr long long kSettledNs = 1'000'000'000;

long long Nanoseconds(const timespec& time) { return time.tv_sec * 1'000'000'000LL + time.tv_nsec; }

}  // namespace

FileStamp StampOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, Nanoseconds(info.st_ctim), Nanoseconds(info.st_mtim)};
}

bool IsSettled(const FileStamp& stamp) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now) - stamp.changed_ns >= kSettledNs;
}

}  // namespace vantrel
