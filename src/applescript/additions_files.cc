// open for access, read, write, get eof, set eof, close access; file paths.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "applescript/standard_additions.h"
#include "base/strings.h"
#include "platform/eintr.h"
#include "platform/fd_io.h"

namespace vantrel::applescript {
namespace {

constexpr int kErrorEndOfFile = -39;
constexpr int kErrorFileNotOpen = -38;
constexpr int kErrorIo = -36;
constexpr int kErrorPermission = -5000;

ScriptError FileError(const std::string& path, int error_number) {
  if (error_number == ENOENT) return MakeError(kErrorFileNotFound, "File " + path + " wasn’t found.");
  if (error_number == EACCES || error_number == EPERM) {
    return MakeError(kErrorPermission, "Permission to use " + path + " was refused.");
  }
  return MakeError(kErrorIo, path + ": " + std::strerror(error_number));
}

Result<std::string> ReadAll(int fd) {
  std::string bytes;
  char buffer[65536];
  while (true) {
    const ssize_t n = RetryOnEintr([&] { return read(fd, buffer, sizeof buffer); });
    if (n < 0) return MakeError(kErrorIo, std::string("read: ") + std::strerror(errno));
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

Result<off_t> BytePosition(const Value& value) {
  ASSIGN_OR_RETURN(const Integer position, CoerceToInteger(value));
  if (position < 1) return MakeError(-50, "A file position counts from 1.");
  return static_cast<off_t>(position - 1);
}

}  // namespace

Result<std::string> FilePath(const Value& value) {
  if (const FileRef* file = value.file()) return std::string(file->path.str());
  ASSIGN_OR_RETURN(const Text text, CoerceToText(value, ""));
  const std::string path(text.str());
  if (path.starts_with("~/") || path == "~") {
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + path.substr(1);
  }
  if (path.starts_with('/') || path.find(':') == std::string::npos) return path;
  // "Disk:folder:file": the first name is the volume, the rest the path from the root.
  std::string posix;
  std::size_t start = path.find(':') + 1;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(start, end - start);
    for (char& c : component) {
      if (c == '/') c = ':';
    }
    posix += "/" + component;
    start = end + 1;
  }
  return posix.empty() ? std::string("/") : posix;
}

Result<int> StandardAdditions::FileDescriptor(const Value& file, int flags, UniqueFd* scratch) {
  if (file.IsNumber()) {
    ASSIGN_OR_RETURN(const Integer reference, CoerceToInteger(file));
    const auto open = open_files_.find(reference);
    if (open == open_files_.end()) return MakeError(kErrorFileNotOpen, "File not open.");
    return open->second.get();
  }
  ASSIGN_OR_RETURN(const std::string path, FilePath(file));
  scratch->reset(open(path.c_str(), flags | O_CLOEXEC, 0644));
  if (!*scratch) return FileError(path, errno);
  return scratch->get();
}

Result<Value> StandardAdditions::OpenForAccess(const CommandArguments& arguments) {
  ASSIGN_OR_RETURN(const std::string path, FilePath(*arguments.Find("")));
  ASSIGN_OR_RETURN(const bool write, arguments.FlagOr("write permission", false));
  UniqueFd fd(open(path.c_str(), (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0644));
  if (!fd) return FileError(path, errno);
  const Integer reference = next_reference_++;
  open_files_.emplace(reference, std::move(fd));
  return Value(reference);
}

Result<Value> StandardAdditions::CloseAccess(const CommandArguments& arguments) {
  const Value& file = *arguments.Find("");
  if (!file.IsNumber()) return Value(MissingValue{});
  ASSIGN_OR_RETURN(const Integer reference, CoerceToInteger(file));
  if (open_files_.erase(reference) == 0) return MakeError(kErrorFileNotOpen, "File not open.");
  return Value(MissingValue{});
}

// read f [from n] [for n | to n] [before c | until c] [using delimiter d]:
// from where the last read ended, or the start, to the end; the bytes as
// UTF-8 text.
Result<Value> StandardAdditions::Read(const CommandArguments& arguments) {
  UniqueFd scratch;
  ASSIGN_OR_RETURN(const int fd, FileDescriptor(*arguments.Find(""), O_RDONLY, &scratch));
  if (const Value* from = arguments.Find("from")) {
    ASSIGN_OR_RETURN(const off_t position, BytePosition(*from));
    lseek(fd, position, SEEK_SET);
  }
  const off_t start = lseek(fd, 0, SEEK_CUR);
  ASSIGN_OR_RETURN(std::string bytes, ReadAll(fd));
  if (bytes.empty()) return MakeError(kErrorEndOfFile, "End of file error.");
  std::size_t length = bytes.size();
  if (const Value* count = arguments.Find("for")) {
    ASSIGN_OR_RETURN(const Integer n, CoerceToInteger(*count));
    length = std::min<std::size_t>(length, static_cast<std::size_t>(std::max<Integer>(n, 0)));
  } else if (const Value* to = arguments.Find("to")) {
    ASSIGN_OR_RETURN(const off_t last, BytePosition(*to));
    length = std::min<std::size_t>(length, static_cast<std::size_t>(std::max<off_t>(last - start + 1, 0)));
  }
  std::size_t consumed = length;
  for (const char* label : {"before", "until"}) {
    ASSIGN_OR_RETURN(const std::string stop, arguments.TextOr(label, ""));
    if (stop.empty()) continue;
    const std::size_t at = bytes.find(stop);
    if (at == std::string::npos || at >= length) continue;
    // Either way the delimiter is used up; only until keeps it.
    consumed = at + stop.size();
    length = std::string_view(label) == "until" ? consumed : at;
  }
  // What was not taken is left for the next read.
  lseek(fd, start + static_cast<off_t>(consumed), SEEK_SET);
  bytes.resize(length);
  Value text = MakeText(ReplaceInvalidUtf8(bytes));
  for (const char* label : {"using delimiter", "using delimiters"}) {
    if (arguments.Find(label) == nullptr) continue;
    ASSIGN_OR_RETURN(const std::vector<std::string> delimiters, arguments.TextsOr(label, {}));
    std::vector<Value> pieces;
    std::size_t begin = 0;
    const std::string_view all = text.text()->str();
    for (std::size_t i = 0; i <= all.size(); ++i) {
      bool split = i == all.size();
      for (const std::string& delimiter : delimiters) split = split || (!delimiter.empty() && all.compare(i, delimiter.size(), delimiter) == 0);
      if (!split) continue;
      pieces.push_back(MakeText(std::string(all.substr(begin, i - begin))));
      begin = i + 1;
    }
    return MakeList(std::move(pieces));
  }
  return text;
}

// write data to f [starting at eof | n]: at the position the last read or
// write left, or where asked; a file named directly is written from its start.
Result<Value> StandardAdditions::Write(const CommandArguments& arguments) {
  const Value* target = arguments.Find("to");
  if (target == nullptr) return MakeError(-50, "write needs a file: write … to file.");
  ASSIGN_OR_RETURN(const Text data, CoerceToText(*arguments.Find(""), ""));
  UniqueFd scratch;
  ASSIGN_OR_RETURN(const int fd, FileDescriptor(*target, O_WRONLY | O_CREAT, &scratch));
  if (const Value* start = arguments.Find("starting at")) {
    if (const Constant* constant = start->constant(); constant && std::string_view(constant->name) == "eof") {
      lseek(fd, 0, SEEK_END);
    } else {
      ASSIGN_OR_RETURN(const off_t position, BytePosition(*start));
      lseek(fd, position, SEEK_SET);
    }
  }
  std::string_view bytes = data.str();
  if (const Value* count = arguments.Find("for")) {
    ASSIGN_OR_RETURN(const Integer n, CoerceToInteger(*count));
    bytes = bytes.substr(0, static_cast<std::size_t>(std::max<Integer>(n, 0)));
  }
  if (const Status written = WriteAll(fd, bytes); !written) return MakeError(kErrorIo, written.error().Describe());
  return Value(MissingValue{});
}

Result<Value> StandardAdditions::GetEof(const CommandArguments& arguments) {
  UniqueFd scratch;
  ASSIGN_OR_RETURN(const int fd, FileDescriptor(*arguments.Find(""), O_RDONLY, &scratch));
  struct stat status {};
  if (fstat(fd, &status) != 0) return MakeError(kErrorIo, std::string("fstat: ") + std::strerror(errno));
  return NumberFromInteger(static_cast<Integer>(status.st_size));
}

Result<Value> StandardAdditions::SetEof(const CommandArguments& arguments) {
  const Value* size = arguments.Find("to");
  if (size == nullptr) return MakeError(-50, "set eof needs a size: set eof f to 0.");
  ASSIGN_OR_RETURN(const Integer bytes, CoerceToInteger(*size));
  UniqueFd scratch;
  ASSIGN_OR_RETURN(const int fd, FileDescriptor(*arguments.Find(""), O_WRONLY, &scratch));
  if (ftruncate(fd, static_cast<off_t>(std::max<Integer>(bytes, 0))) != 0) {
    return MakeError(kErrorIo, std::string("ftruncate: ") + std::strerror(errno));
  }
  return Value(MissingValue{});
}

}  // namespace vantrel::applescript
