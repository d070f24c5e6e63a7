// Scripts in the subset of AppleScript that text services are written with,
// and the typed values that carry calls into them and answers out of them
// (NSAppleScript and NSAppleEventDescriptor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "applescript/run_options.h"
#include "platform/file_url.h"
#include "base/four_char_code.h"
#include "formats/property_list.h"

namespace vantrel {

// The largest script file that loads: far beyond any script a person writes,
// so a bigger file is not one.
inline constexpr std::size_t kLargestScriptSource = 64 << 20;

// The four characters of a code, "ascr" for 'ascr'.
std::string FourCharCodeString(OSType code);

// Descriptor types.
inline constexpr OSType typeNull = FourCharCode("null");
inline constexpr OSType typeUnicodeText = FourCharCode("utxt");  // UTF-16, native byte order
inline constexpr OSType typeUTF8Text = FourCharCode("utf8");
inline constexpr OSType typeSInt16 = FourCharCode("shor");
inline constexpr OSType typeSInt32 = FourCharCode("long");
inline constexpr OSType typeIEEE64BitFloatingPoint = FourCharCode("doub");
inline constexpr OSType typeBoolean = FourCharCode("bool");
inline constexpr OSType typeTrue = FourCharCode("true");
inline constexpr OSType typeFalse = FourCharCode("fals");
inline constexpr OSType typeAEList = FourCharCode("list");
inline constexpr OSType typeAERecord = FourCharCode("reco");
inline constexpr OSType typeAppleEvent = FourCharCode("aevt");
inline constexpr OSType typeType = FourCharCode("type");
inline constexpr OSType typeKernelProcessID = FourCharCode("kpid");
inline constexpr OSType cMissingValue = FourCharCode("msng");
// A record's user-defined fields: a list of alternating label texts and values.
inline constexpr OSType keyASUserRecordFields = FourCharCode("usrf");

// Apple events and their parameters.
inline constexpr OSType kASAppleScriptSuite = FourCharCode("ascr");
inline constexpr OSType kASSubroutineEvent = FourCharCode("psbr");
inline constexpr OSType keyASSubroutineName = FourCharCode("snam");
inline constexpr OSType keyDirectObject = FourCharCode("----");
inline constexpr OSType kCoreEventClass = FourCharCode("aevt");
inline constexpr OSType kAEOpenApplication = FourCharCode("oapp");  // runs the script's run handler
inline constexpr std::int16_t kAutoGenerateReturnID = -1;
inline constexpr std::int32_t kAnyTransactionID = 0;

// An Apple event's attributes, read through attributeDescriptorForKeyword.
inline constexpr OSType keyEventClassAttr = FourCharCode("evcl");
inline constexpr OSType keyEventIDAttr = FourCharCode("evid");
inline constexpr OSType keyAddressAttr = FourCharCode("addr");
inline constexpr OSType keyReturnIDAttr = FourCharCode("rtid");
inline constexpr OSType keyTransactionIDAttr = FourCharCode("tran");

// A typed value: scalar bytes under a descriptor type, a list (items from 1),
// a record (keyword -> descriptor) or an Apple event (attributes and keyword
// parameters). A plain value type: copies are deep and independent.
class AppleEventDescriptor {
 public:
  // nullDescriptor: type 'null', no data.
  AppleEventDescriptor();

  static AppleEventDescriptor nullDescriptor() { return AppleEventDescriptor(); }
  static AppleEventDescriptor listDescriptor();
  static AppleEventDescriptor recordDescriptor();
  // 'utxt'. Bytes that are not UTF-8 become U+FFFD.
  static AppleEventDescriptor descriptorWithString(const std::string& text);
  static AppleEventDescriptor descriptorWithInt32(std::int32_t value);
  static AppleEventDescriptor descriptorWithDouble(double value);
  static AppleEventDescriptor descriptorWithBoolean(bool value);
  // 'msng', AppleScript's missing value.
  static AppleEventDescriptor missingValueDescriptor();
  // Any type with a copy of `length` bytes at `bytes` (null allowed when 0).
  static AppleEventDescriptor initWithDescriptorType(OSType type, const void* bytes, std::size_t length);
  // An Apple event ('aevt') with no parameters yet.
  static AppleEventDescriptor initWithEventClass(OSType eventClass, OSType eventID,
                                                 const AppleEventDescriptor& targetDescriptor, std::int16_t returnID,
                                                 std::int32_t transactionID);

  OSType descriptorType() const { return type_; }
  // The scalar bytes; empty for lists, records and events. Text made from
  // UTF-8 gives its UTF-16 bytes, made now.
  std::string data() const;

  // Lists, records and events: the number of items or keyword entries; 0 for scalars.
  long numberOfItems() const { return static_cast<long>(items_.size()); }
  // Lists: puts `descriptor` at the 1-based `index`, replacing what is there;
  // 0 or count + 1 appends. Any other index, or a receiver that is not a
  // list, leaves the receiver unchanged.
  void insertDescriptor(const AppleEventDescriptor& descriptor, long index);
  // Lists and records: the 1-based item; nullopt outside 1...count.
  std::optional<AppleEventDescriptor> descriptorAtIndex(long index) const;
  // Records and events: the keyword of the 1-based entry; 0 outside 1...count.
  OSType keywordForDescriptorAtIndex(long index) const;

  // Records (setDescriptor:forKeyword:) and events (setParamDescriptor:forKeyword:):
  // sets or replaces the entry, keeping entries in the order they were first set.
  // No effect on other descriptors.
  void setParamDescriptor(const AppleEventDescriptor& descriptor, OSType keyword);
  std::optional<AppleEventDescriptor> paramDescriptorForKeyword(OSType keyword) const;

  // Events: 0 (or nullopt) for any other descriptor.
  OSType eventClass() const;
  OSType eventID() const;
  std::int16_t returnID() const;
  std::int32_t transactionID() const;
  std::optional<AppleEventDescriptor> attributeDescriptorForKeyword(OSType keyword) const;

  // The value as text: text types as they are, integers and reals as
  // AppleScript writes them, booleans as "true"/"false"; nullopt for lists,
  // records, events, missing value and anything else.
  std::optional<std::string> stringValue() const;

  // What NSLog shows: "<NSAppleEventDescriptor: " + the Apple Event Manager's
  // printed form + ">", e.g. <NSAppleEventDescriptor: 'utxt'("HELLO")> or
  // <NSAppleEventDescriptor: [ 'utxt'("a"), 42 ]>.
  std::string description() const;

  bool operator==(const AppleEventDescriptor& other) const;

 private:
  // Lists use keyword 0 for every item.
  using Entries = std::vector<std::pair<OSType, AppleEventDescriptor>>;

  AppleEventDescriptor(OSType type, std::string data) : type_(type), data_(std::move(data)) {}
  const AppleEventDescriptor* Find(const Entries& entries, OSType keyword) const;
  std::string PrintedForm() const;

  OSType type_;
  std::string data_;
  // Text made from UTF-8 keeps it so, in data_: the text is read back as it
  // came, with no way through UTF-16 and back.
  bool utf8_ = false;
  Entries items_;       // list items, record entries, event parameters
  Entries attributes_;  // events only
};

namespace applescript {
class Script;
}

// A script loaded from AppleScript source text, compiled (parsed and its
// properties set) at once. Its state (properties, globals, the text item
// delimiters) lives as long as the object and carries from one call to the next.
class AppleScript {
 public:
  // Loads source text (UTF-8, or UTF-16 with a byte-order mark) from a file.
  // nullptr, with *errorInfo set when errorInfo is not null, when the file
  // cannot be read, holds a compiled script or anything else that is not
  // source text, or does not compile.
  // The options hold from the properties' first values (set while it loads)
  // to the end of every later run; by default a script runs to its end,
  // reaches the desktop and shows the desktop's dialogs.
  static std::unique_ptr<AppleScript> initWithContentsOfURL(const FileURL& url,
                                                            std::optional<plist::Dictionary>* errorInfo,
                                                            applescript::RunOptions options = {});
  // The same from source text in memory (UTF-8).
  static std::unique_ptr<AppleScript> initWithSource(const std::string& source,
                                                     std::optional<plist::Dictionary>* errorInfo,
                                                     applescript::RunOptions options = {});

  ~AppleScript();
  AppleScript(const AppleScript&) = delete;
  AppleScript& operator=(const AppleScript&) = delete;

  // Runs the event in the script and waits for it: 'ascr'/'psbr' calls the
  // handler named by 'snam' (any case) with the items of the '----' list as
  // its positional parameters; 'aevt'/'oapp' runs the run handler. Returns
  // the reply (the handler's result; a null descriptor where it gave none),
  // or nullopt with *errorInfo set to the error-information dictionary
  // (NSAppleScriptErrorMessage, NSAppleScriptErrorBriefMessage,
  // NSAppleScriptErrorNumber, NSAppleScriptErrorRange). *errorInfo is not
  // touched on success; errorInfo may be null.
  std::optional<AppleEventDescriptor> executeAppleEvent(const AppleEventDescriptor& event,
                                                        std::optional<plist::Dictionary>* errorInfo);
  // executeAndReturnError: runs the run handler (the top-level statements).
  std::optional<AppleEventDescriptor> executeAndReturnError(std::optional<plist::Dictionary>* errorInfo);

  // The source text it was compiled from, which the ranges of its errors count in.
  const std::string& source() const;

 private:
  explicit AppleScript(std::unique_ptr<applescript::Script> script);
  std::unique_ptr<applescript::Script> script_;
};

}  // namespace vantrel
