#include "applescript/elements.h"

#include <algorithm>
#include <utility>

namespace vantrel::applescript {
namespace {

using Span = std::pair<std::size_t, std::size_t>;  // byte offsets [first, second)

std::string ElementName(ElementClass element) {
  switch (element) {
    case ElementClass::kCharacter: return "character";
    case ElementClass::kWord: return "word";
    case ElementClass::kParagraph: return "paragraph";
    case ElementClass::kTextItem: return "text item";
    case ElementClass::kItem: return "item";
    case ElementClass::kText: return "text";
  }
  return "";
}

char32_t CodePointAt(const std::string& text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  std::size_t n = 0;
  return DecodeUtf8At(text, pos, &n);
}

// Letters and digits of any script make words; punctuation, symbols and
// spaces separate them.
bool IsWordCharacter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  if (c <= 0xBF) return c == 0xAA || c == 0xB5 || c == 0xBA;
  if (c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;
  if (c >= 0x3000 && c <= 0x303F) return false;
  if (c >= 0xFE30 && c <= 0xFE4F) return false;
  if (c >= 0xFF00 && c <= 0xFF0F) return false;
  return c != 0xFEFF && c != 0xFFFD;
}
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

// Words as AppleScript finds them: "don't" and "3.14" are one word each,
// "well-known" two.
std::vector<Span> Words(const std::string& text) {
  std::vector<Span> words;
  std::size_t start = std::string::npos;
  char32_t previous = 0;
  for (std::size_t i = 0, n = 0; i < text.size(); i += n) {
    const char32_t c = DecodeUtf8At(text, i, &n);
    bool part = IsWordCharacter(c);
    if (!part && start != std::string::npos) {
      const char32_t next = CodePointAt(text, i + n);
      const bool apostrophe = (c == '\'' || c == 0x2019) && IsWordCharacter(previous) && !IsDigit(previous) &&
                              IsWordCharacter(next) && !IsDigit(next);
      const bool separator = (c == '.' || c == ',') && IsDigit(previous) && IsDigit(next);
      part = apostrophe || separator;
    }
    if (part && start == std::string::npos) start = i;
    if (!part && start != std::string::npos) {
      words.emplace_back(start, i);
      start = std::string::npos;
    }
    previous = c;
  }
  if (start != std::string::npos) words.emplace_back(start, text.size());
  return words;
}

// Lines split at CR, LF, CRLF and the Unicode line and paragraph separators;
// a break at the very end starts no further paragraph.
std::vector<Span> Paragraphs(const std::string& text) {
  std::vector<Span> paragraphs;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t width = 0;
    if (text[i] == '\r') {
      width = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    } else if (text[i] == '\n') {
      width = 1;
    } else if (text.compare(i, 3, "\u2028") == 0 || text.compare(i, 3, "\u2029") == 0) {
      width = 3;
    }
    if (width == 0) {
      ++i;
      continue;
    }
    paragraphs.emplace_back(start, i);
    i += width;
    start = i;
  }
  if (start < text.size()) paragraphs.emplace_back(start, text.size());
  return paragraphs;
}

std::vector<Span> Characters(const Text& text) {
  std::vector<Span> characters;
  characters.reserve(text.length());
  const std::string& bytes = text.str();
  for (std::size_t i = 0, n = 0; i < bytes.size(); i += n) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      n = 1;
    } else {
      DecodeUtf8At(bytes, i, &n);
    }
    characters.emplace_back(i, i + n);
  }
  return characters;
}

std::vector<Span> TextItems(const Text& text, const std::vector<Text>& delimiters) {
  std::vector<std::string> folded;
  for (const Text& delimiter : delimiters) {
    if (!delimiter.empty()) folded.push_back(FoldCase(delimiter.str()));
  }
  if (folded.empty()) return Characters(text);
  std::vector<Span> items;
  if (text.empty()) return items;
  const std::string haystack = FoldCase(text.str());
  std::size_t start = 0;
  while (true) {
    std::size_t found = std::string::npos;
    std::size_t width = 0;
    for (const std::string& delimiter : folded) {
      const std::size_t at = haystack.find(delimiter, start);
      if (at < found) {
        found = at;
        width = delimiter.size();
      }
    }
    if (found == std::string::npos) break;
    items.emplace_back(start, found);
    start = found + width;
  }
  items.emplace_back(start, haystack.size());
  return items;
}

Value TextOf(const Text& text, const Span& span) {
  return MakeText(text.str().substr(span.first, span.second - span.first));
}

ScriptError CantGet(const std::string& what, const Value& container) {
  return MakeError(kErrorCantGet, "Can’t get " + what + " of " + SourceForm(container) + ".");
}

std::string Describe(ElementClass element, Selector selector, const std::vector<Value>& indexes) {
  const std::string name = ElementName(element);
  switch (selector) {
    case Selector::kIndex: return name + " " + SourceForm(indexes[0]);
    case Selector::kRange: return name + " " + SourceForm(indexes[0]) + " thru " + SourceForm(indexes[1]);
    case Selector::kEvery: return "every " + name;
    case Selector::kBeginning: return "beginning";
    case Selector::kEnd: return "end";
  }
  return name;
}

// Picks from a sequence of `count` parts; `make` builds part i.
template <typename MakePart, typename Fail>
Result<Value> Select(std::size_t count, Selector selector, const std::vector<Integer>& indexes, MakePart make,
                     Fail fail) {
  switch (selector) {
    case Selector::kEvery: {
      std::vector<Value> parts;
      parts.reserve(count);
      for (std::size_t i = 0; i < count; ++i) parts.push_back(make(i));
      return MakeList(std::move(parts));
    }
    case Selector::kIndex: {
      const std::optional<std::size_t> at = ResolveIndex(indexes[0], count);
      if (!at) return fail();
      return make(*at);
    }
    case Selector::kRange: {
      std::optional<std::size_t> first = ResolveIndex(indexes[0], count);
      std::optional<std::size_t> last = ResolveIndex(indexes[1], count);
      if (!first || !last) return fail();
      if (*first > *last) std::swap(first, last);
      std::vector<Value> parts;
      for (std::size_t i = *first; i <= *last; ++i) parts.push_back(make(i));
      return MakeList(std::move(parts));
    }
    case Selector::kBeginning:
    case Selector::kEnd:
      if (count == 0) return fail();
      return make(selector == Selector::kBeginning ? 0 : count - 1);
  }
  return fail();
}

}  // namespace

std::optional<std::size_t> ResolveIndex(Integer index, std::size_t count) {
  const auto size = static_cast<Integer>(count);
  if (index >= 1 && index <= size) return static_cast<std::size_t>(index - 1);
  if (index < 0 && -index <= size) return static_cast<std::size_t>(size + index);
  return std::nullopt;
}

Result<Value> GetElement(const Value& container, ElementClass element, Selector selector,
                         const std::vector<Value>& index_values, const std::vector<Text>& delimiters) {
  std::vector<Integer> indexes;
  for (const Value& index : index_values) {
    ASSIGN_OR_RETURN(const Integer number, CoerceToInteger(index));
    indexes.push_back(number);
  }
  auto fail = [&] { return CantGet(Describe(element, selector, index_values), container); };

  if (const List* list = container.list(); list && element == ElementClass::kItem) {
    const std::vector<Value>& items = (*list)->items;
    return Select(
        items.size(), selector, indexes, [&](std::size_t i) { return items[i]; }, fail);
  }
  const Text* text = container.text();
  if (text == nullptr) return fail();

  if (element == ElementClass::kText) {
    std::optional<std::size_t> first = ResolveIndex(indexes[0], text->length());
    std::optional<std::size_t> last = ResolveIndex(indexes[1], text->length());
    if (!first || !last) return fail();
    if (*first > *last) std::swap(first, last);
    return Value(text->Slice(*first, *last + 1));
  }
  if (element == ElementClass::kCharacter || element == ElementClass::kItem) {
    if (selector == Selector::kEvery || selector == Selector::kRange) {
      const std::vector<Span> characters = Characters(*text);
      return Select(
          characters.size(), selector, indexes, [&](std::size_t i) { return TextOf(*text, characters[i]); }, fail);
    }
    return Select(
        text->length(), selector, indexes, [&](std::size_t i) { return Value(text->Slice(i, i + 1)); }, fail);
  }
  const std::vector<Span> parts = element == ElementClass::kWord        ? Words(text->str())
                                  : element == ElementClass::kParagraph ? Paragraphs(text->str())
                                                                        : TextItems(*text, delimiters);
  return Select(
      parts.size(), selector, indexes, [&](std::size_t i) { return TextOf(*text, parts[i]); }, fail);
}

Result<Value> GetProperty(const Value& owner, PropertyKind property) {
  switch (property) {
    case PropertyKind::kLength:
      if (const Text* text = owner.text()) return Value(static_cast<Integer>(text->length()));
      if (const List* list = owner.list()) return Value(static_cast<Integer>((*list)->items.size()));
      if (const Record* record = owner.record()) return Value(static_cast<Integer>((*record)->labels.size()));
      return CantGet("length", owner);
    case PropertyKind::kRest:
      if (const List* list = owner.list(); list && !(*list)->items.empty()) {
        return MakeList(std::vector<Value>((*list)->items.begin() + 1, (*list)->items.end()));
      }
      return CantGet("rest", owner);
    case PropertyKind::kReverse:
      if (const List* list = owner.list()) {
        return MakeList(std::vector<Value>((*list)->items.rbegin(), (*list)->items.rend()));
      }
      return CantGet("reverse", owner);
    case PropertyKind::kQuotedForm: {
      // Single quotes for the shell; a quote inside closes, escapes and reopens.
      Result<Text> text = CoerceToText(owner, "");
      if (!text.ok() || owner.list()) return CantGet("quoted form", owner);
      std::string quoted = "'";
      for (char c : text.value().str()) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      }
      return MakeText(quoted + "'");
    }
    case PropertyKind::kContents: return owner;
    case PropertyKind::kField:
    case PropertyKind::kTextItemDelimiters: break;
  }
  return CantGet("property", owner);
}

Result<Value> GetField(const Value& owner, const std::string& label, const std::string& written) {
  if (const Record* record = owner.record()) {
    const RecordData& data = **record;
    for (std::size_t i = 0; i < data.labels.size(); ++i) {
      if (FoldCase(data.labels[i]) == label) return data.values[i];
    }
  }
  return CantGet(written, owner);
}

Result<Value> OffsetOf(const Value& needle, const Value& haystack) {
  ASSIGN_OR_RETURN(const Text part, CoerceToText(needle, ""));
  ASSIGN_OR_RETURN(const Text whole, CoerceToText(haystack, ""));
  if (part.empty()) return Value(Integer{0});
  const std::size_t at = FoldCase(whole.str()).find(FoldCase(part.str()));
  if (at == std::string::npos) return Value(Integer{0});
  return Value(static_cast<Integer>(Text(whole.str().substr(0, at)).length() + 1));
}

}  // namespace vantrel::applescript
