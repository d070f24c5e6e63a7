#include "bus/request_outcome_wire.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "base/strings.h"

namespace vantrel {
namespace {

constexpr char kTimeoutKey[] = "timeout-ms";
constexpr char kLogKey[] = "log";
constexpr char kAnsweredKey[] = "answered";
constexpr char kErrorKey[] = "error";
constexpr char kExitStatusKey[] = "exit-status";
constexpr char kSignalKey[] = "signal";
constexpr char kStderrKey[] = "stderr";
constexpr char kTimedOutKey[] = "timed-out";

// One dictionary entry whose variant holds a single basic value.
int AppendBasicEntry(sd_bus_message* message, const char* key, char type, const void* value) {
  const char contents[2] = {type, '\0'};
  int r = sd_bus_message_open_container(message, 'e', "sv");
  if (r >= 0) r = sd_bus_message_append_basic(message, 's', key);
  if (r >= 0) r = sd_bus_message_open_container(message, 'v', contents);
  if (r >= 0) r = sd_bus_message_append_basic(message, type, value);
  if (r >= 0) r = sd_bus_message_close_container(message);
  if (r >= 0) r = sd_bus_message_close_container(message);
  return r;
}

int AppendBoolEntry(sd_bus_message* message, const char* key) {
  const int yes = 1;
  return AppendBasicEntry(message, key, 'b', &yes);
}

// Walks an a{sv}; `read_value` gets each key with the message positioned at
// its variant and returns 0 when it did not take the value (it is skipped).
int ReadDictionary(sd_bus_message* message, const std::function<int(const std::string&)>& read_value) {
  int r = sd_bus_message_enter_container(message, 'a', "{sv}");
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
    const char* key = nullptr;
    if ((r = sd_bus_message_read_basic(message, 's', &key)) < 0) return r;
    if ((r = read_value(key)) < 0) return r;
    if (r == 0 && (r = sd_bus_message_skip(message, "v")) < 0) return r;
    if ((r = sd_bus_message_exit_container(message)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(message);
}

// Reads a variant that must hold one basic value of `type`.
int ReadBasicVariant(sd_bus_message* message, char type, void* value) {
  const char contents[2] = {type, '\0'};
  int r = sd_bus_message_enter_container(message, 'v', contents);
  if (r == -ENXIO) return -EINVAL;  // the key's value has the wrong type
  if (r >= 0) r = sd_bus_message_read_basic(message, type, value);
  if (r >= 0) r = sd_bus_message_exit_container(message);
  return r < 0 ? r : 1;
}

bool ReadFlag(sd_bus_message* message, int* r) {
  int flag = 0;
  *r = ReadBasicVariant(message, 'b', &flag);
  return flag != 0;
}

}  // namespace

int AppendRequestOptions(sd_bus_message* message, const RequestOptions& options) {
  int r = sd_bus_message_open_container(message, 'a', "{sv}");
  if (r >= 0 && options.timeout_ms) r = AppendBasicEntry(message, kTimeoutKey, 'u', &*options.timeout_ms);
  if (r >= 0 && options.log) r = AppendBoolEntry(message, kLogKey);
  if (r >= 0) r = sd_bus_message_close_container(message);
  return r;
}

int ReadRequestOptions(sd_bus_message* message, RequestOptions* options) {
  return ReadDictionary(message, [&](const std::string& key) {
    int r = 0;
    if (key == kTimeoutKey) {
      uint32_t timeout = 0;
      r = ReadBasicVariant(message, 'u', &timeout);
      options->timeout_ms = timeout;
    } else if (key == kLogKey) {
      options->log = ReadFlag(message, &r);
    }
    return r;
  });
}

int AppendRequestOutcome(sd_bus_message* message, const RequestOutcome& outcome) {
  int r = sd_bus_message_open_container(message, 'a', "{sv}");
  if (r >= 0 && outcome.answered) r = AppendBoolEntry(message, kAnsweredKey);
  if (r >= 0 && outcome.error) r = AppendBasicEntry(message, kErrorKey, 's', ReplaceInvalidUtf8(*outcome.error).c_str());
  if (r >= 0 && outcome.exit_status) r = AppendBasicEntry(message, kExitStatusKey, 'i', &*outcome.exit_status);
  if (r >= 0 && outcome.signal) r = AppendBasicEntry(message, kSignalKey, 'i', &*outcome.signal);
  if (r >= 0 && outcome.stderr_tail) {
    r = sd_bus_message_open_container(message, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append_basic(message, 's', kStderrKey);
    if (r >= 0) r = sd_bus_message_open_container(message, 'v', "ay");
    if (r >= 0) r = sd_bus_message_append_array(message, 'y', outcome.stderr_tail->data(), outcome.stderr_tail->size());
    if (r >= 0) r = sd_bus_message_close_container(message);
    if (r >= 0) r = sd_bus_message_close_container(message);
  }
  if (r >= 0 && outcome.timed_out) r = AppendBoolEntry(message, kTimedOutKey);
  if (r >= 0 && !outcome.log.empty()) {
    r = sd_bus_message_open_container(message, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append_basic(message, 's', kLogKey);
    if (r >= 0) r = sd_bus_message_open_container(message, 'v', "as");
    if (r >= 0) r = sd_bus_message_open_container(message, 'a', "s");
    for (size_t i = 0; r >= 0 && i < outcome.log.size(); ++i) {
      r = sd_bus_message_append_basic(message, 's', ReplaceInvalidUtf8(outcome.log[i]).c_str());
    }
    if (r >= 0) r = sd_bus_message_close_container(message);
    if (r >= 0) r = sd_bus_message_close_container(message);
    if (r >= 0) r = sd_bus_message_close_container(message);
  }
  if (r >= 0) r = sd_bus_message_close_container(message);
  return r;
}

int ReadRequestOutcome(sd_bus_message* message, RequestOutcome* outcome) {
  return ReadDictionary(message, [&](const std::string& key) {
    int r = 0;
    if (key == kAnsweredKey) {
      outcome->answered = ReadFlag(message, &r);
    } else if (key == kTimedOutKey) {
      outcome->timed_out = ReadFlag(message, &r);
    } else if (key == kErrorKey) {
      const char* text = nullptr;
      if ((r = ReadBasicVariant(message, 's', &text)) > 0) outcome->error = text;
    } else if (key == kExitStatusKey || key == kSignalKey) {
      int value = 0;
      if ((r = ReadBasicVariant(message, 'i', &value)) > 0) (key == kSignalKey ? outcome->signal : outcome->exit_status) = value;
    } else if (key == kStderrKey) {
      const void* data = nullptr;
      size_t size = 0;
      r = sd_bus_message_enter_container(message, 'v', "ay");
      if (r >= 0) r = sd_bus_message_read_array(message, 'y', &data, &size);
      if (r >= 0) r = sd_bus_message_exit_container(message);
      if (r >= 0) outcome->stderr_tail = std::string(static_cast<const char*>(data), size);
      if (r >= 0) r = 1;
    } else if (key == kLogKey) {
      char** lines = nullptr;
      r = sd_bus_message_enter_container(message, 'v', "as");
      if (r >= 0) r = sd_bus_message_read_strv(message, &lines);
      for (char** line = lines; line != nullptr && *line != nullptr; ++line) {
        outcome->log.emplace_back(*line);
        free(*line);
      }
      free(lines);
      if (r >= 0) r = sd_bus_message_exit_container(message);
      if (r >= 0) r = 1;
    }
    return r;
  });
}

}  // namespace vantrel
