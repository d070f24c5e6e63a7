// X keysyms, the names of keys that both X (XTest) and mutter's remote
// desktop take, so that a chord means the same key on every layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantrel {

// The keysym `name` stands for: a modifier as the user writes it (ctrl,
// control, shift, alt, super: the left key), a named key as X names it
// (Insert, Return, Tab, F1 ... F12, ...), or one character (v, V, ä).
// nullopt for anything else.
std::optional<uint32_t> KeysymOf(std::string_view name);

}  // namespace vantrel
