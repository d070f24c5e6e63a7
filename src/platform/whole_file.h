// Whole files in and out: a bounded read that never blocks on what is not a
// regular file, and replacement by rename so that a reader never sees half a
// file.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "platform/unique_fd.h"

namespace vantrel {

// open(2) of `path` with `flags` (O_CLOEXEC added, EINTR retried, `mode` for
// O_CREAT), then fstat: "open" or "fstat" as the system said, or "fstat" with
// EINVAL when it is not a regular file. The open never blocks (a FIFO, a
// device or a terminal is opened with O_NONBLOCK and O_NOCTTY, looked at,
// and closed again); a regular file's descriptor is blocking as usual.
// `info`, when given, gets the fstat.
Result<UniqueFd> OpenRegularFile(const std::string& path, int flags, mode_t mode = 0, struct stat* info = nullptr);

// The content of the regular file at `path` (links followed). The error names
// the failed call: open/fstat/read as the system said (ENOENT when nothing is
// there), "fstat" with EINVAL for what is not a regular file (a FIFO, a
// socket, a device, a folder), which is also logged in one line, and "read"
// with EFBIG for more than `max_size` bytes. `info`, when given, gets the
// fstat of the file that was read.
Result<std::string> ReadWholeFile(const std::string& path, std::size_t max_size, struct stat* info = nullptr);

// What is at `path` (links followed) when it is there but no regular file:
// "a FIFO", "a socket", "a character device", "a block device", "a folder".
// nullopt for a regular file or where nothing is.
std::optional<std::string> NonRegularKind(const std::string& path);

// The first `size` bytes of the regular file at `path` (links followed), or
// all of it when it is shorter. Errors as ReadWholeFile's.
Result<std::string> ReadFileStart(const std::string& path, std::size_t size);

// A file written in full beside its target, not yet in its place: Commit()
// renames it over the target, and one dropped uncommitted is removed. So
// several files can be written first and put in place together once every
// one of them was written.
//
// The temporary file, ".<name>.vantrel-" and six random characters, is
// created exclusively (never through a link someone left there), fits in a
// file name however long the target's name is, and is locked while it is
// ours: those a killed writer left are removed by the next write beside the
// same target. Used on one thread.
class StagedFile {
 public:
  // Writes `bytes` and syncs them. `mode` nullopt keeps the permission bits of
  // a regular file already at `path` (a new file gets 0666 less the umask);
  // else the file gets `mode`. The error names the call and the file.
  static Result<StagedFile> Write(const std::string& path, std::string_view bytes,
                                  std::optional<mode_t> mode = std::nullopt);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  ~StagedFile();

  // Renames the file over its target; "rename" and the target on failure, the
  // temporary file then removed. Once only.
  Status Commit();

  const std::string& target() const { return path_; }

 private:
  StagedFile(std::string path, std::string temporary, UniqueFd fd)
      : path_(std::move(path)), temporary_(std::move(temporary)), fd_(std::move(fd)) {}
  void Discard();

  std::string path_;
  std::string temporary_;  // empty once committed or moved from
  UniqueFd fd_;            // holds the lock that marks the file as ours
};

// StagedFile::Write and Commit in one: `path` holds the old bytes or the new
// ones, never a part, and on failure is untouched with no temporary file left.
Status WriteFileAtomically(const std::string& path, std::string_view bytes, std::optional<mode_t> mode = std::nullopt);

}  // namespace vantrel
