// Values in and out of Apple event descriptors: a handler's arguments arrive
// as descriptors and its result leaves as one.
#pragma once

#include "applescript/apple_script.h"
#include "applescript/script_error.h"
#include "applescript/value.h"

namespace vantrel::applescript {

// Text as 'utxt', integers as 'long', reals as 'doub', booleans as 'bool',
// lists as 'list', records as 'reco' (labels under 'usrf'), missing value as 'msng';
// dates, files and constants as the text they read as.
AppleEventDescriptor DescriptorFromValue(const Value& value);

// The reverse, also taking 'utf8', 'TEXT', 'shor', 'true', 'fals' and records
// with keyword entries (labelled by the code). Error -1700 for other types.
Result<Value> ValueFromDescriptor(const AppleEventDescriptor& descriptor);

}  // namespace vantrel::applescript
