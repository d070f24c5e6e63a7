#include "applescript/text.h"

#include <algorithm>
#include <array>

#include "applescript/icu_library.h"

namespace vantrel::applescript {
namespace {

struct BreakIteratorCloser {
  void operator()(UBreakIterator* iterator) const { Icu().ubrk_close(iterator); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakIteratorCloser>;

// One iterator of each kind per thread: opening one costs far more than
// pointing it at a new text.
UBreakIterator* Iterator(UBreakIteratorType type) {
  thread_local BreakIterator characters;
  thread_local BreakIterator words;
  BreakIterator& iterator = type == UBRK_CHARACTER ? characters : words;
  if (!iterator) {
    UErrorCode status = U_ZERO_ERROR;
    iterator.reset(Icu().ubrk_open(type, "", nullptr, 0, &status));
  }
  return iterator.get();
}

// Calls `boundary(offset, iterator)` for every break ICU finds in `utf8`,
// its start and end included; offsets are bytes from its start.
template <typename Boundary>
void ForEachBreak(UBreakIteratorType type, std::string_view utf8, Boundary boundary) {
  UErrorCode status = U_ZERO_ERROR;
  UText text = UTEXT_INITIALIZER;
  Icu().utext_openUTF8(&text, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
  UBreakIterator* iterator = Iterator(type);
  Icu().ubrk_setUText(iterator, &text, &status);
  if (U_FAILURE(status)) {
    Icu().utext_close(&text);
    return;
  }
  for (int32_t at = Icu().ubrk_first(iterator); at != UBRK_DONE; at = Icu().ubrk_next(iterator)) {
    boundary(static_cast<std::size_t>(at), iterator);
  }
  Icu().utext_close(&text);
}

bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Code points of Grapheme_Cluster_Break Other, most letters and marks of
// punctuation beyond ASCII, neither join nor are joined to their neighbours
// of that kind or ASCII ones.
bool StandsAlone(std::string_view bytes, std::size_t at, std::size_t* length) {
  if (IsAscii(bytes[at])) {
    *length = 1;
    return true;
  }
  const char32_t c = DecodeUtf8At(bytes, at, length);
  return Icu().u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER;
}

// Pushes the start of every character of `bytes` from `from` (a character
// start) on. Two code points that each stand alone have a character break
// between them (ASCII pairs included: CR LF counts as two characters here),
// so ICU only sees the stretches around other code points.
void AppendStarts(const std::string& bytes, std::size_t from, std::vector<std::uint32_t>* starts) {
  std::size_t i = from;
  std::size_t length = 0;
  std::size_t next_length = 0;
  // No more starts than bytes: one growth instead of many copies of a large
  // text's starts, and still geometric when a text is appended to piece by piece.
  const std::size_t most = starts->size() + (bytes.size() - from);
  if (most > starts->capacity()) starts->reserve(std::max(most, 2 * starts->capacity()));
  while (i < bytes.size()) {
    if (IsAscii(bytes[i])) {
      // Within a run of ASCII every byte is a character; only the run's last
      // may be joined by what follows it.
      std::size_t end = i + 1;
      while (end < bytes.size() && IsAscii(bytes[end])) ++end;
      for (; i + 1 < end; ++i) starts->push_back(static_cast<std::uint32_t>(i));
    }
    if (StandsAlone(bytes, i, &length) &&
        (i + length == bytes.size() || StandsAlone(bytes, i + length, &next_length))) {
      starts->push_back(static_cast<std::uint32_t>(i));
      i += length;
      continue;
    }
    std::size_t end = i + 1;
    while (end < bytes.size() && !IsAscii(bytes[end])) ++end;
    const std::size_t base = i;
    ForEachBreak(UBRK_CHARACTER, std::string_view(bytes).substr(base, end - base), [&](std::size_t at, UBreakIterator*) {
      if (base + at < end) starts->push_back(static_cast<std::uint32_t>(base + at));
    });
    i = end;
  }
}

}  // namespace

char32_t DecodeUtf8At(std::string_view text, std::size_t pos, std::size_t* length) {
  const auto b = static_cast<unsigned char>(text[pos]);
  std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (pos + n > text.size()) n = 1;  // only reachable for ill-formed input
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
  *length = n;
  return c;
}

void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0, n = 0; i < utf8.size(); i += n) units += DecodeUtf8At(utf8, i, &n) >= 0x10000 ? 2 : 1;
  return units;
}

std::string FoldCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0, n = 0; i < utf8.size(); i += n) {
    const char c = utf8[i];
    if (IsAscii(c)) {
      n = 1;
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
      continue;
    }
    AppendUtf8(&out, static_cast<char32_t>(Icu().u_foldCase(static_cast<UChar32>(DecodeUtf8At(utf8, i, &n)),
                                                       U_FOLD_CASE_DEFAULT)));
  }
  return out;
}

std::vector<std::pair<std::size_t, std::size_t>> WordSpans(std::string_view utf8) {
  std::vector<std::pair<std::size_t, std::size_t>> words;
  std::size_t previous = 0;
  ForEachBreak(UBRK_WORD, utf8, [&](std::size_t at, UBreakIterator* iterator) {
    // The status of a break tells what the segment before it was.
    if (at > 0 && Icu().ubrk_getRuleStatus(iterator) >= UBRK_WORD_NONE_LIMIT) words.emplace_back(previous, at);
    previous = at;
  });
  return words;
}

// Every empty text shares one set of bytes, which is never changed: Append
// copies bytes that another text shares.
Text::Text() {
  static const std::shared_ptr<Data> empty = std::make_shared<Data>();
  data_ = empty;
}

Text::Text(std::string utf8) : data_(std::make_shared<Data>()) {
  data_->bytes = std::move(utf8);
  if (!std::all_of(data_->bytes.begin(), data_->bytes.end(), IsAscii)) AppendStarts(data_->bytes, 0, &data_->starts);
  end_ = static_cast<std::uint32_t>(data_->bytes.size());
  count_ = static_cast<std::uint32_t>(data_->starts.empty() ? data_->bytes.size() : data_->starts.size());
}

std::size_t Text::ByteOffset(std::size_t index) const {
  if (index >= length()) return end_ - begin_;
  return ascii() ? index : data_->starts[first_ + index] - begin_;
}

std::size_t Text::IndexAtByte(std::size_t offset) const {
  if (ascii()) return std::min<std::size_t>(offset, end_ - begin_);
  const auto first = data_->starts.begin() + first_;
  return static_cast<std::size_t>(std::lower_bound(first, first + count_, begin_ + offset) - first);
}

Text Text::Slice(std::size_t from, std::size_t to) const {
  from = std::min(from, length());
  to = std::min(to, length());
  return View(ByteOffset(from), ByteOffset(to), first_ + from, to - from);
}

Text Text::SliceBytes(std::size_t begin, std::size_t end) const {
  if (ascii()) return View(begin, end, first_ + begin, end - begin);
  const auto all = data_->starts.begin() + first_;
  const auto first = std::lower_bound(all, all + count_, begin_ + begin);
  const auto last = std::lower_bound(first, all + count_, begin_ + end);
  return View(begin, end, static_cast<std::size_t>(first - data_->starts.begin()), static_cast<std::size_t>(last - first));
}

// Texts of one ASCII character are shared, as the empty one is (Append
// copies shared bytes): a loop over the characters of a text then holds
// nothing of the text for most of them.
Text Text::OneByte(char c) {
  static const std::array<std::shared_ptr<Data>, 128> all = [] {
    std::array<std::shared_ptr<Data>, 128> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      texts[i] = std::make_shared<Data>();
      texts[i]->bytes.assign(1, static_cast<char>(i));
    }
    return texts;
  }();
  Text text(nullptr);
  text.data_ = all[static_cast<unsigned char>(c)];
  text.end_ = 1;
  text.count_ = 1;
  return text;
}

Text Text::View(std::size_t begin, std::size_t end, std::size_t first, std::size_t count) const {
  if (begin == end) return Text();
  if (end - begin == 1 && IsAscii(str()[begin])) return OneByte(str()[begin]);
  Text piece(nullptr);
  piece.data_ = data_;
  piece.begin_ = static_cast<std::uint32_t>(begin_ + begin);
  piece.end_ = static_cast<std::uint32_t>(begin_ + end);
  piece.first_ = static_cast<std::uint32_t>(first);
  piece.count_ = static_cast<std::uint32_t>(count);
  return piece;
}

void Text::Detach() {
  auto data = std::make_shared<Data>();
  data->bytes.assign(str());
  if (!ascii()) {
    data->starts.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) data->starts.push_back(data_->starts[first_ + i] - begin_);
  }
  data_ = std::move(data);
  begin_ = 0;
  end_ = static_cast<std::uint32_t>(data_->bytes.size());
  first_ = 0;
}

void Text::Reserve(std::size_t bytes, bool wide) {
  if (data_.use_count() != 1 || begin_ != 0 || end_ != data_->bytes.size()) Detach();
  data_->bytes.reserve(bytes);
  if (wide) data_->starts.reserve(bytes);
}

void Text::Append(const Text& tail) {
  if (tail.empty()) return;
  if (data_.use_count() != 1 || begin_ != 0 || end_ != data_->bytes.size()) Detach();
  Data& data = *data_;
  const std::string_view added = tail.str();
  const std::size_t joint = data.bytes.size();
  // A tail that starts with a combining mark joins the last character; two
  // code points that each stand alone do not join.
  bool may_join = joint > 0 && !(IsAscii(data.bytes.back()) && IsAscii(added.front()));
  if (may_join) {
    std::size_t last = joint - 1;
    while (last > 0 && (static_cast<unsigned char>(data.bytes[last]) & 0xC0) == 0x80) --last;
    std::size_t length = 0;
    may_join = !(StandsAlone(data.bytes, last, &length) && StandsAlone(added, 0, &length));
  }
  auto done = [&] {
    end_ = static_cast<std::uint32_t>(data.bytes.size());
    count_ = static_cast<std::uint32_t>(data.starts.empty() ? data.bytes.size() : data.starts.size());
  };
  if (data.starts.empty() && tail.ascii()) {
    data.bytes += added;
    return done();
  }
  if (data.starts.empty()) {
    data.starts.resize(joint);
    for (std::size_t i = 0; i < joint; ++i) data.starts[i] = static_cast<std::uint32_t>(i);
  }
  data.bytes += added;
  if (!may_join) {
    if (tail.ascii()) {
      for (std::size_t i = 0; i < added.size(); ++i) data.starts.push_back(static_cast<std::uint32_t>(joint + i));
    } else {
      for (std::size_t i = 0; i < tail.count_; ++i) {
        data.starts.push_back(static_cast<std::uint32_t>(joint + tail.data_->starts[tail.first_ + i] - tail.begin_));
      }
    }
    return done();
  }
  const std::size_t rescan = data.starts.empty() ? 0 : data.starts.back();
  if (!data.starts.empty()) data.starts.pop_back();
  AppendStarts(data.bytes, rescan, &data.starts);
  done();
}

}  // namespace vantrel::applescript
