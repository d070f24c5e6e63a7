#include "base/result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace vantrel {
namespace {

TEST(SystemError, DescribesCallPathAndReason) {
  EXPECT_EQ((SystemError{"open", "/x/y", ENOENT}).Describe(), "open /x/y: No such file or directory");
  EXPECT_EQ((SystemError{"pipe2", "", EMFILE}).Describe(), "pipe2: Too many open files");
}

TEST(Result, HoldsValueOrError) {
  Result<std::string> value(std::string("text"));
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value->size(), 4u);
  EXPECT_EQ(std::move(value).operator*(), "text");

  errno = EACCES;
  const Result<std::string> failed(SystemError::FromErrno("stat", "/p"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().error, EACCES);
  EXPECT_EQ(failed.error().path, "/p");

  const Status done;
  EXPECT_TRUE(done.ok());
  const Status refused(SystemError{"fchmod", "/p", EPERM});
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error().call, "fchmod");
}

}  // namespace
}  // namespace vantrel
