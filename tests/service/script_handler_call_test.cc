// callHandler:withArguments:errorInfo: and the handler event it sends.
#include "service/script_handler_call.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "applescript/apple_script.h"

namespace vantrel {
namespace {

AppleEventDescriptor OneText(const std::string& text) {
  AppleEventDescriptor arguments = AppleEventDescriptor::listDescriptor();
  arguments.insertDescriptor(AppleEventDescriptor::descriptorWithString(text), 1);
  return arguments;
}

std::unique_ptr<AppleScript> Compile(const std::string& source) {
  std::unique_ptr<AppleScript> script = AppleScript::initWithSource(source, nullptr);
  EXPECT_TRUE(script);
  return script;
}

TEST(HandlerEventTest, TargetsThisProcessAndCarriesNameAndArgumentsUnchanged) {
  AppleEventDescriptor arguments = OneText("some text");
  arguments.insertDescriptor(AppleEventDescriptor::descriptorWithInt32(7), 0);
  const AppleEventDescriptor event = script_handler::HandlerEvent(" PrOcess", arguments);

  EXPECT_EQ(event.eventClass(), FourCharCode("ascr"));
  EXPECT_EQ(event.eventID(), FourCharCode("psbr"));
  EXPECT_EQ(event.returnID(), -1);
  EXPECT_EQ(event.transactionID(), 0);

  const std::optional<AppleEventDescriptor> target = event.attributeDescriptorForKeyword(keyAddressAttr);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->descriptorType(), FourCharCode("kpid"));
  ASSERT_EQ(target->data().size(), 4u);
  std::int32_t pid = 0;
  std::memcpy(&pid, target->data().data(), 4);
  EXPECT_EQ(pid, getpid());

  // 'snam' first, then '----'.
  ASSERT_EQ(event.numberOfItems(), 2);
  EXPECT_EQ(event.keywordForDescriptorAtIndex(1), FourCharCode("snam"));
  EXPECT_EQ(event.keywordForDescriptorAtIndex(2), FourCharCode("----"));
  EXPECT_EQ(event.paramDescriptorForKeyword(keyASSubroutineName),
            AppleEventDescriptor::descriptorWithString(" PrOcess"));
  EXPECT_EQ(event.paramDescriptorForKeyword(keyDirectObject), arguments);
}

TEST(CallHandlerTest, SuccessAnswersTheHandlersValueAndLeavesErrorInfoAlone) {
  const auto script = Compile("on process(theText)\nreturn \"<\" & theText & \">\"\nend process\n");
  // Whatever the caller holds stays as it was.
  std::optional<plist::Dictionary> error_info = plist::Dictionary{{"sentinel", plist::Integer{1}}};
  const auto reply = script_handler::callHandler(*script, "process", OneText("a b"), &error_info);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->stringValue(), "<a b>");
  EXPECT_EQ(error_info, (plist::Dictionary{{"sentinel", plist::Integer{1}}}));

  std::optional<plist::Dictionary> unset;
  EXPECT_TRUE(script_handler::callHandler(*script, "process", OneText(""), &unset));
  EXPECT_FALSE(unset);
}

TEST(CallHandlerTest, FailureAnswersNothingAndFillsTheDictionary) {
  const auto script = Compile("on process(theText)\nerror \"no good\" number 17\nend process\n");
  std::optional<plist::Dictionary> error_info;
  EXPECT_FALSE(script_handler::callHandler(*script, "process", OneText("x"), &error_info));
  ASSERT_TRUE(error_info);
  EXPECT_EQ(*error_info->at("NSAppleScriptErrorMessage").string(), "no good");
  EXPECT_EQ(*error_info->at("NSAppleScriptErrorBriefMessage").string(), "no good");
  EXPECT_EQ(error_info->at("NSAppleScriptErrorNumber"), plist::Value(plist::Integer{17}));
  // The range of the error statement, which starts after the 20 characters of the first line.
  EXPECT_EQ(*error_info->at("NSAppleScriptErrorRange").string(), "NSRange: {20, 25}");

  // Without a place for the dictionary the failure is still just nothing.
  EXPECT_FALSE(script_handler::callHandler(*script, "process", OneText("x"), nullptr));
}

TEST(CallHandlerTest, NamesMatchWithoutRegardToCaseAndArgumentsArePositional) {
  const auto script = Compile("on Join(a, b)\nreturn a & \"+\" & b\nend join\n");
  AppleEventDescriptor two = OneText("x");
  two.insertDescriptor(AppleEventDescriptor::descriptorWithString("y"), 2);
  std::optional<plist::Dictionary> error_info;
  EXPECT_EQ(script_handler::callHandler(*script, "JOIN", two, &error_info)->stringValue(), "x+y");

  EXPECT_FALSE(script_handler::callHandler(*script, "join", OneText("x"), &error_info));
  EXPECT_EQ(error_info->at("NSAppleScriptErrorNumber"), plist::Value(plist::Integer{-1721}));
  EXPECT_EQ(*error_info->at("NSAppleScriptErrorMessage").string(),
            "{\"x\"} doesn’t match the parameters {a, b} for Join.");

  error_info.reset();
  EXPECT_FALSE(script_handler::callHandler(*script, "process", OneText("x"), &error_info));
  EXPECT_EQ(error_info->at("NSAppleScriptErrorNumber"), plist::Value(plist::Integer{-1708}));
  EXPECT_EQ(*error_info->at("NSAppleScriptErrorMessage").string(),
            "«script» doesn’t understand the “process” message.");
  EXPECT_EQ(*error_info->at("NSAppleScriptErrorRange").string(), "NSRange: {0, 0}");
}

}  // namespace
}  // namespace vantrel
