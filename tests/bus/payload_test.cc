// Hostile requests: what a same-user caller can put in a pasteboard is
// answered with an error, never a crash, a hang or unbounded memory.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "bus/bus_name.h"
#include "bus/pasteboard_wire.h"
#include "bus/request_outcome_wire.h"
#include "platform/sd_bus_handles.h"
#include "platform/memfd.h"
#include "platform/unique_fd.h"
#include "bus/services_fixture.h"

namespace vantrel::test {
namespace {

constexpr char kText[] = "NSStringPboardType";

class Payloads : public ServicesTest {
 protected:
  void SetUp() override {
    spec_.more_info_xml = "<key>VantrelMaxRequestBytes</key><integer>1000000</integer>\n";
    Install(spec_);
    ASSERT_EQ(Register(bus_.ServiceFolder() + "/Sample.service").exit_status, 0);
    sd_bus* raw = nullptr;
    ASSERT_GE(sd_bus_open_user(&raw), 0);
    bus_connection_.reset(raw);
  }

  // Calls `method` with `types` entries, each value the descriptor `fd`
  // (a{sh}) or the bytes `inline_bytes` (Perform's a{say}); the error name,
  // or "" for an answer.
  std::string Call(const char* method, size_t types, int fd, const std::string& inline_bytes = "") {
    const bool by_fd = std::string(method) != kPerformMethod;
    sd_bus_message* raw = nullptr;
    EXPECT_GE(sd_bus_message_new_method_call(bus_connection_.get(), &raw, BusNameForPortName(spec_.port_name).c_str(),
                                             kServiceObjectPath, kServiceInterface, method),
              0);
    const SdBusMessage call(raw);
    sd_bus_message_append_basic(call.get(), 's', spec_.title.c_str());
    sd_bus_message_open_container(call.get(), 'a', by_fd ? "{sh}" : "{say}");
    for (size_t i = 0; i < types; ++i) {
      sd_bus_message_open_container(call.get(), 'e', by_fd ? "sh" : "say");
      const std::string type = i == 0 ? kText : "type" + std::to_string(i);
      sd_bus_message_append_basic(call.get(), 's', type.c_str());
      if (by_fd) {
        sd_bus_message_append_basic(call.get(), 'h', &fd);
      } else {
        sd_bus_message_append_array(call.get(), 'y', inline_bytes.data(), inline_bytes.size());
      }
      sd_bus_message_close_container(call.get());
    }
    sd_bus_message_close_container(call.get());
    if (std::string(method) == kRequestMethod) AppendRequestOptions(call.get(), {});
    SdBusError error;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call(bus_connection_.get(), call.get(), 30'000'000, error.get(), &reply);
    sd_bus_message_unref(reply);
    return r >= 0 ? "" : error.name();
  }

  // The service still answers an ordinary request, from the same process.
  void ExpectStillServing(pid_t service) {
    const ProcessResult answer = Vantrel({"perform", spec_.title, "--no-notify"}, "still here");
    EXPECT_EQ(answer.exit_status, 0) << answer.err;
    EXPECT_EQ(answer.out, "still here");
    EXPECT_EQ(OwnerOf(spec_.port_name), service);
  }

  ServiceSpec spec_;  // cat
  SdBus bus_connection_;
};

TEST_F(Payloads, OversizedOrEndlessDescriptorsAreRefusedBeforeAnyRead) {
  ASSERT_EQ(Vantrel({"perform", spec_.title}, "start").exit_status, 0);
  const std::optional<pid_t> service = OwnerOf(spec_.port_name);
  ASSERT_TRUE(service);

  const std::string sparse_path = dir_.path() + "/sparse";
  const UniqueFd sparse(open(sparse_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_EQ(ftruncate(sparse.get(), off_t{1} << 40), 0);  // 1 TiB, no block written
  const UniqueFd zero(open("/dev/zero", O_RDONLY | O_CLOEXEC));
  const Result<Pipe> pipe = MakePipe();
  ASSERT_TRUE(pipe);
  const Result<UniqueFd> small = MakeSealedMemfd("x");
  ASSERT_TRUE(small);
  const Result<UniqueFd> over_cap = MakeSealedMemfd(std::string(1000001, 'x'));
  ASSERT_TRUE(over_cap);

  struct Case {
    const char* label;
    const char* method;
    size_t types;
    int fd;
    const char* error;
  };
  const Case cases[] = {
      {"1 TiB sparse file", kRequestMethod, 1, sparse.get(), kTooLargeError},
      {"1 TiB sparse file, PerformFd", kPerformFdMethod, 1, sparse.get(), kTooLargeError},
      {"past VantrelMaxRequestBytes", kRequestMethod, 1, over_cap->get(), kTooLargeError},
      {"/dev/zero", kRequestMethod, 1, zero.get(), kFailedError},
      {"a pipe", kPerformFdMethod, 1, pipe->read_end.get(), kFailedError},
      // The bus itself lets no more than 16 descriptors through in one
      // message; inline, more types can come.
      {"16 descriptors", kRequestMethod, 16, small->get(), ""},
      {"65 types", kPerformMethod, 65, -1, kTooLargeError},
      {"64 types", kPerformMethod, 64, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Call(c.method, c.types, c.fd, "x"), c.error);
  }
  ExpectStillServing(*service);
}

TEST_F(Payloads, AHundredThousandTypesAreRefusedAtOnce) {
  ASSERT_EQ(Vantrel({"perform", spec_.title}, "start").exit_status, 0);
  const std::optional<pid_t> service = OwnerOf(spec_.port_name);
  ASSERT_TRUE(service);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Call(kPerformMethod, 100000, -1, "x"), kTooLargeError);
  // Not a timing target: a quadratic reading took over a minute here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  ExpectStillServing(*service);
}

}  // namespace
}  // namespace vantrel::test
