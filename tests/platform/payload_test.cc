// A request's bytes where they lie: files taken as they are, streams moved
// into a sealed memfd, checks in pieces, writes from file to file.
#include "platform/payload.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/fd_io.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

using test::TempDir;
using test::WriteFile;

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

// Text of `size` bytes whose 3-byte characters straddle the piece boundaries.
std::string Straddling(size_t size) {
  std::string text(size, 'a');
  for (size_t at = 65535; at + 3 <= size; at += 65536) text.replace(at, 3, "\xE6\x97\xA5");
  return text;
}

TEST(Payload, AFileOnStandardInputIsTakenFromWhereItStands) {
  TempDir dir;
  const std::string path = dir / "selection";
  const std::string text = Straddling(300000);
  WriteFile(path, text);
  const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));

  // At its start: the file itself, reopened on its own from offset 0.
  const Result<Payload> whole = Payload::ReadFrom(file.get());
  ASSERT_TRUE(whole);
  EXPECT_GE(whole->fd(), 0);
  EXPECT_EQ(whole->size(), text.size());
  EXPECT_TRUE(whole->IsValidUtf8());
  const Result<UniqueFd> reader = whole->OpenForReading();
  ASSERT_TRUE(reader);
  EXPECT_TRUE(ReadAll(reader->get()) == text);
  EXPECT_EQ(fcntl(reader->get(), F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_TRUE(*whole == text);
  // Read as a filter reads: the descriptor is left at the end.
  EXPECT_EQ(lseek(file.get(), 0, SEEK_CUR), static_cast<off_t>(text.size()));

  // Partly read before, as `(head -c 1000; vantrel ...) < file` leaves it: the rest.
  ASSERT_EQ(lseek(file.get(), 1000, SEEK_SET), 1000);
  const Result<Payload> rest = Payload::ReadFrom(file.get());
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->size(), text.size() - 1000);
  EXPECT_TRUE(*rest == std::string_view(text).substr(1000));
  EXPECT_EQ(lseek(file.get(), 0, SEEK_CUR), static_cast<off_t>(text.size()));
}

TEST(Payload, AStreamIsMovedIntoASealedMemfd) {
  const std::string text = Straddling(1 << 20);
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  UniqueFd socket_read(sockets[0]), socket_write(sockets[1]);
  Result<Pipe> pipe = MakePipe();
  ASSERT_TRUE(pipe);
  // A pipe goes by splice; a socket is a stream splice will not move into
  // a file, and takes the copying way.
  const struct {
    const char* label;
    int from;
    UniqueFd* to;
  } cases[] = {{"pipe", pipe->read_end.get(), &pipe->write_end}, {"socket", socket_read.get(), &socket_write}};
  for (const auto& c : cases) {
    std::thread writer([&] {
      EXPECT_TRUE(WriteAll(c.to->get(), text).ok()) << c.label;
      c.to->reset();  // end of file
    });
    const Result<Payload> payload = Payload::ReadFrom(c.from);
    writer.join();
    ASSERT_TRUE(payload) << c.label;
    EXPECT_EQ(payload->size(), text.size()) << c.label;
    EXPECT_LT(write(payload->fd(), "x", 1), 0) << c.label;  // sealed
    EXPECT_TRUE(*payload == text) << c.label;
  }
}

TEST(Payload, Utf8IsCheckedAcrossPiecesToTheLastByte) {
  TempDir dir;
  const struct {
    const char* label;
    std::string text;
    bool valid;
  } cases[] = {
      {"characters across every piece", Straddling(200000), true},
      {"a character cut at the end", Straddling(200000) + "\xE6\x97", false},
      {"a stray byte deep inside", Straddling(200000).replace(150000, 1, "\xFF"), false},
      {"empty", "", true},
  };
  for (const auto& c : cases) {
    const std::string path = dir / "text";
    WriteFile(path, c.text);
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const Result<Payload> payload = Payload::ReadFrom(file.get());
    ASSERT_TRUE(payload) << c.label;
    for (const Result<bool>& valid : {payload->IsValidUtf8(), Payload(c.text).IsValidUtf8()}) {
      ASSERT_TRUE(valid) << c.label;
      EXPECT_EQ(*valid, c.valid) << c.label;
    }
  }
}

TEST(Payload, WritesEveryByteToAFileAPipeOrASocket) {
  TempDir dir;
  const std::string text = Straddling(3 << 20);
  const std::string path = dir / "answer";
  WriteFile(path, text);
  const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const Result<Payload> in_file = Payload::ReadFrom(file.get());
  ASSERT_TRUE(in_file);
  const Payload in_memory(text);
  for (const Payload* payload : {&*in_file, &in_memory}) {
    const std::string out_path = dir / "out";
    {
      const UniqueFd out(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
      ASSERT_TRUE(payload->WriteTo(out.get()));
    }
    const UniqueFd back(open(out_path.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(ReadAll(back.get()) == text);

    Result<Pipe> pipe = MakePipe();
    ASSERT_TRUE(pipe);
    std::string through_pipe;
    std::thread reader([&] { through_pipe = ReadAll(pipe->read_end.get()); });
    EXPECT_TRUE(payload->WriteTo(pipe->write_end.get()));
    pipe->write_end.reset();
    reader.join();
    EXPECT_TRUE(through_pipe == text);
  }
  // A reader that is gone is a failure, not a success.
  Result<Pipe> closed = MakePipe();
  closed->read_end.reset();
  signal(SIGPIPE, SIG_IGN);
  const Status written = in_file->WriteTo(closed->write_end.get());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().call, "sendfile");
  EXPECT_EQ(written.error().error, EPIPE);
}

}  // namespace
}  // namespace vantrel
