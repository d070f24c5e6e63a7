#include "applescript/elements.h"

#include "applescript/dates.h"
#include "applescript/standard_additions.h"

#include <algorithm>
#include <array>
#include <span>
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
    case ElementClass::kInteger: return "integer";
    case ElementClass::kReal: return "real";
    case ElementClass::kString: return "text";
    case ElementClass::kList: return "list";
    case ElementClass::kRecord: return "record";
    case ElementClass::kBoolean: return "boolean";
  }
  return "";
}

// integer 1 of l, every text of l: a list's items of one class.
bool PicksByClass(ElementClass element) { return element >= ElementClass::kInteger; }

bool OfClass(const Value& item, ElementClass element) {
  switch (element) {
    case ElementClass::kInteger: return item.integer() != nullptr;
    case ElementClass::kReal: return item.real() != nullptr;
    case ElementClass::kString: return item.text() != nullptr;
    case ElementClass::kList: return item.list() != nullptr;
    case ElementClass::kRecord: return item.record() != nullptr;
    case ElementClass::kBoolean: return item.boolean() != nullptr;
    default: return false;
  }
}

// Lines split at CR, LF, CRLF and the Unicode line and paragraph separators;
// a break at the very end starts no further paragraph.
std::vector<Span> Paragraphs(std::string_view text) {
  std::vector<Span> paragraphs;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t width = 0;
    if (text[i] == '\r') {
      width = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    } else if (text[i] == '\n') {
      width = 1;
    } else if (text[i] == '\xE2' && (text.compare(i, 3, "\u2028") == 0 || text.compare(i, 3, "\u2029") == 0)) {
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
  for (std::size_t i = 0; i < text.length(); ++i) characters.emplace_back(text.ByteOffset(i), text.ByteOffset(i + 1));
  return characters;
}

// One delimiter of ASCII white space under rules that leave nothing out of a
// key: no other character's key holds it, so its bytes alone decide, and the
// text needs no key.
bool SplitsOnBytes(const std::vector<Text>& delimiters, const TextRules& rules) {
  if (delimiters.size() != 1 || delimiters[0].str().size() != 1) return false;
  const char c = delimiters[0].str()[0];
  if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  for (TextAttribute attribute : {TextAttribute::kWhiteSpace, TextAttribute::kPunctuation, TextAttribute::kHyphens,
                                  TextAttribute::kDiacriticals}) {
    if (!rules.Considers(attribute)) return false;
  }
  return true;
}

std::vector<Span> TextItems(const Text& text, const std::vector<Text>& delimiters, const TextRules& rules) {
  if (SplitsOnBytes(delimiters, rules)) {
    std::vector<Span> items;
    if (text.empty()) return items;
    const std::string_view bytes = text.str();
    const char delimiter = delimiters[0].str()[0];
    std::size_t start = 0;
    for (std::size_t at = bytes.find(delimiter); at != std::string_view::npos; at = bytes.find(delimiter, start)) {
      items.emplace_back(start, at);
      start = at + 1;
    }
    items.emplace_back(start, bytes.size());
    return items;
  }
  std::vector<TextKey> keys;
  for (const Text& delimiter : delimiters) {
    if (!delimiter.empty()) keys.emplace_back(delimiter.str(), rules);
  }
  if (keys.empty()) return Characters(text);
  std::vector<Span> items;
  if (text.empty()) return items;
  const TextKey haystack(text.str(), rules);
  std::size_t start = 0;  // in the original
  std::size_t from = 0;   // in the key
  // Each delimiter's next match, looked for again only once the split has
  // passed it: one that is rare or absent is not searched for to the end
  // of the text once for every item.
  std::vector<std::size_t> next;
  for (const TextKey& delimiter : keys) next.push_back(haystack.Find(delimiter));
  while (true) {
    std::size_t found = std::string::npos;
    std::size_t width = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (next[i] != std::string::npos && next[i] < from) next[i] = haystack.Find(keys[i], from);
      if (next[i] < found) {
        found = next[i];
        width = keys[i].key().size();
      }
    }
    if (found == std::string::npos) break;
    const auto [begin, end] = haystack.OriginalRange(found, found + width);
    items.emplace_back(start, begin);
    start = end;
    from = found + width;
  }
  items.emplace_back(start, text.str().size());
  return items;
}

Value TextOf(const Text& text, const Span& span) { return Value(text.SliceBytes(span.first, span.second)); }

ScriptError CantGet(const std::string& what, const Value& container) {
  return MakeError(kErrorCantGet, "Can’t get " + what + " of " + SourceForm(container) + ".");
}

std::string Describe(ElementClass element, Selector selector, std::span<const Value> indexes) {
  const std::string name = ElementName(element);
  switch (selector) {
    case Selector::kIndex: return name + " " + SourceForm(indexes[0]);
    case Selector::kRange:
    case Selector::kSpan: return name + " " + SourceForm(indexes[0]) + " thru " + SourceForm(indexes[1]);
    case Selector::kEvery: return "every " + name;
    case Selector::kBeginning: return "beginning";
    case Selector::kEnd: return "end";
  }
  return name;
}

// Picks from a sequence of `count` parts; `make` builds part i.
template <typename MakePart, typename Fail>
Result<Value> Select(std::size_t count, Selector selector, std::span<const Integer> indexes, MakePart make,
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
      parts.reserve(*last - *first + 1);
      for (std::size_t i = *first; i <= *last; ++i) parts.push_back(make(i));
      return MakeList(std::move(parts));
    }
    case Selector::kBeginning:
    case Selector::kEnd:
      if (count == 0) return fail();
      return make(selector == Selector::kBeginning ? 0 : count - 1);
    case Selector::kSpan: break;  // text spans are taken by GetTextSpan
  }
  return fail();
}

}  // namespace

ScriptError FilterRefused(const Value& container, ElementClass element, std::string_view condition) {
  return MakeError(kErrorCantGet, "Can’t get every " + ElementName(element) + " of " + SourceForm(container) +
                                      " whose " + std::string(condition) + ".");
}

std::optional<std::size_t> ResolveIndex(Integer index, std::size_t count) {
  const auto size = static_cast<Integer>(count);
  if (index >= 1 && index <= size) return static_cast<std::size_t>(index - 1);
  if (index < 0 && -index <= size) return static_cast<std::size_t>(size + index);
  return std::nullopt;
}

Result<Value> GetElement(const Value& container, ElementClass element, Selector selector,
                         std::span<const Value> index_values, const std::vector<Text>& delimiters,
                         const TextRules& rules) {
  std::array<Integer, 2> numbers{};
  for (std::size_t i = 0; i < index_values.size() && i < numbers.size(); ++i) {
    ASSIGN_OR_RETURN(numbers[i], CoerceToInteger(index_values[i]));
  }
  const std::span<const Integer> indexes(numbers.data(), std::min(index_values.size(), numbers.size()));
  auto fail = [&] { return CantGet(Describe(element, selector, index_values), container); };

  if (const List* list = container.list(); list && element == ElementClass::kItem) {
    const std::vector<Value>& items = (*list)->items;
    return Select(
        items.size(), selector, indexes, [&](std::size_t i) { return items[i]; }, fail);
  }
  if (PicksByClass(element)) {
    const List* list = container.list();
    if (list == nullptr) return fail();
    std::vector<const Value*> chosen;
    for (const Value& item : (*list)->items) {
      if (OfClass(item, element)) chosen.push_back(&item);
    }
    return Select(
        chosen.size(), selector, indexes, [&](std::size_t i) { return *chosen[i]; }, fail);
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
  const std::vector<Span> parts = element == ElementClass::kWord        ? WordSpans(text->str())
                                  : element == ElementClass::kParagraph ? Paragraphs(text->str())
                                                                        : TextItems(*text, delimiters, rules);
  return Select(
      parts.size(), selector, indexes, [&](std::size_t i) { return TextOf(*text, parts[i]); }, fail);
}

Result<Value> CountElements(const Value& container, ElementClass element, const std::vector<Text>& delimiters,
                            const TextRules& rules) {
  const Text* text = container.text();
  if (text == nullptr || element == ElementClass::kItem || element == ElementClass::kCharacter ||
      PicksByClass(element)) {
    if (const List* list = container.list(); list && element == ElementClass::kItem) {
      return Value(static_cast<Integer>((*list)->items.size()));
    }
    if (text != nullptr && !PicksByClass(element)) return Value(static_cast<Integer>(text->length()));
    ASSIGN_OR_RETURN(const Value parts, GetElement(container, element, Selector::kEvery, {}, delimiters, rules));
    return GetProperty(parts, PropertyKind::kLength);
  }
  const std::size_t count = element == ElementClass::kWord        ? WordSpans(text->str()).size()
                            : element == ElementClass::kParagraph ? Paragraphs(text->str()).size()
                                                                  : TextItems(*text, delimiters, rules).size();
  return Value(static_cast<Integer>(count));
}

Result<Value> GetTextSpan(const Value& container, ElementClass element, const Value& first_value,
                          const Value& last_value) {
  const Text* text = container.text();
  ASSIGN_OR_RETURN(const Integer first, CoerceToInteger(first_value));
  ASSIGN_OR_RETURN(const Integer last, CoerceToInteger(last_value));
  auto fail = [&] {
    return CantGet("text from " + ElementName(element) + " " + std::to_string(first) + " to " + ElementName(element) +
                       " " + std::to_string(last),
                   container);
  };
  if (text == nullptr) return fail();
  const std::vector<Span> parts = element == ElementClass::kWord        ? WordSpans(text->str())
                                  : element == ElementClass::kParagraph ? Paragraphs(text->str())
                                                                        : Characters(*text);
  std::optional<std::size_t> from = ResolveIndex(first, parts.size());
  std::optional<std::size_t> to = ResolveIndex(last, parts.size());
  if (!from || !to) return fail();
  if (*from > *to) std::swap(from, to);
  return Value(text->SliceBytes(parts[*from].first, parts[*to].second));
}

// The code points of a text: one as an integer, more as a list.
static Value CodePoints(const Text& text) {
  std::vector<Value> codes;
  for (std::size_t i = 0, n = 0; i < text.str().size(); i += n) {
    codes.push_back(Value(static_cast<Integer>(DecodeUtf8At(text.str(), i, &n))));
  }
  if (codes.size() == 1) return codes.front();
  return MakeList(std::move(codes));
}

Result<Value> GetProperty(const Value& owner, PropertyKind property) {
  switch (property) {
    case PropertyKind::kId:
      if (const Text* text = owner.text()) return CodePoints(*text);
      return GetField(owner, "id", "id");
    case PropertyKind::kClass:
      if (owner.record()) {
        Result<Value> field = GetField(owner, "class", "class");
        if (field.ok()) return field;
      }
      return Value(ClassOf(owner));
    case PropertyKind::kPosixPath: {
      if (owner.list() || owner.record()) return CantGet("POSIX path", owner);
      ASSIGN_OR_RETURN(std::string path, FilePath(owner));
      return MakeText(std::move(path));
    }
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
  if (const Date* date = owner.date()) {
    if (std::optional<Value> part = DatePart(*date, label)) return std::move(*part);
  }
  if (const Record* record = owner.record()) {
    const RecordData& data = **record;
    for (std::size_t i = 0; i < data.labels.size(); ++i) {
      if (FoldCase(data.labels[i]) == label) return data.values[i];
    }
  }
  if (const ScriptObject* object = owner.script()) {
    if (const Value* property = (*object)->Find(label)) return *property;
    if (label == "name" && !(*object)->name.empty()) return MakeText((*object)->name);
  }
  return CantGet(written, owner);
}

Result<Value> OffsetOf(const Value& needle, const Value& haystack, const TextRules& rules) {
  // Texts, as they nearly always are, are read where they lie.
  if (needle.text() && haystack.text()) {
    return Value(static_cast<Integer>(OffsetInText(*haystack.text(), *needle.text(), rules)));
  }
  ASSIGN_OR_RETURN(const Text part, CoerceToText(needle, ""));
  ASSIGN_OR_RETURN(const Text whole, CoerceToText(haystack, ""));
  return Value(static_cast<Integer>(OffsetInText(whole, part, rules)));
}

}  // namespace vantrel::applescript
