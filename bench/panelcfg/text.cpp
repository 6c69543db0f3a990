/*
** Text helpers of the panel.cfg reader.
*/
#include "bench/panelcfg/text.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace bench::panelcfg {

// Turns the stored bytes of a panel.cfg into text and back, and cuts and reads the values in it.
// detect_encoding names the storage form that decode_text and encode_text take, and split_lines
// gives byte offsets into a text. trim, strip_comment and split_commas return views into the
// caller's text, which must outlive them, and parse_int and parse_rgb read whole values or give
// none. next_point and put_utf8 are the shared UTF-8 reader and writer behind the conversions to
// and from UTF-16. No function keeps state between calls.
std::string cat(std::initializer_list<std::string_view> pieces) {
  size_t size = 0;
  for (std::string_view p : pieces) size += p.size();
  std::string out;
  out.reserve(size);
  for (std::string_view p : pieces) out.append(p);
  return out;
}

// Line endings are not blanks here and stay; text of blanks alone gives an empty view.
std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The explicit A to Z range keeps the result free of the locale and leaves bytes from 0x80 up as
// they are, in either kind of text.
std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Cuts at the first "//" wherever it stands and leaves the blanks before it: "7 // centre" gives
// "7 ".
std::string_view strip_comment(std::string_view value) {
  size_t at = value.find("//");
  return at == std::string_view::npos ? value : value.substr(0, at);
}

// Empty fields between commas are kept, so a caller can count them: "1,,2" gives three fields and
// "1," gives two, the last one empty.
std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> fields;
  if (trim(text).empty()) return fields;
  for (size_t start = 0;;) {
    size_t comma = text.find(',', start);
    fields.push_back(
        trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}

std::optional<int> parse_int(std::string_view text) {
  text = trim(text);
  // from_chars takes a minus sign but no plus, so a plus is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end must be reached, which refuses "12a"; a number too large for int sets ec and is
  // refused as well.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<std::array<uint8_t, 3>> parse_rgb(std::string_view text) {
  const std::vector<std::string_view> parts = split_commas(text);
  if (parts.size() != 3) return std::nullopt;
  std::array<uint8_t, 3> rgb{};
  for (size_t i = 0; i < 3; ++i) {
    const auto v = parse_int(parts[i]);
    // Tested before the cast, which would wrap 256 to 0.
    if (!v || *v < 0 || *v > 255) return std::nullopt;
    rgb[i] = static_cast<uint8_t>(*v);
  }
  return rgb;
}

// Fills the edit table row by row, keeping three rows because a swap looks two rows back.
// "visbile" to "visible" costs 1, one swap of neighbours, where replacements alone would cost 2.
int edit_distance(std::string_view a, std::string_view b) {
  /* keys are short; a long one is no misspelling of any, and costs no table */
  constexpr size_t kLongest = 40;
  // Also keeps the indices below inside the rows, which have kLongest + 1 entries.
  if (a.size() > kLongest || b.size() > kLongest) return static_cast<int>(kLongest);
  const size_t m = b.size();
  /* three rows of the table: two back, one back, this one */
  std::array<int, kLongest + 1> back2{}, back1{}, row{};
  // From an empty prefix of a, reaching j characters of b takes j inserts.
  for (size_t j = 0; j <= m; ++j) back1[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= m; ++j) {
      int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      // In order: drop a character of a, insert one of b, or replace (free when they match).
      row[j] = std::min({back1[j] + 1, row[j - 1] + 1, back1[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], back2[j - 2] + 1);
    }
    // back2 must take the old back1 before back1 is overwritten.
    back2 = back1;
    back1 = row;
  }
  // The last row was moved into back1; for an empty a this is still the first row and gives m.
  return back1[m];
}

}  // namespace bench::panelcfg

namespace bench::panelcfg {

std::string cp1252_to_utf8(std::string_view text) {
  /* 0x80 to 0x9F; 0xFFFD where the code page has no character */
  static constexpr char16_t kHigh[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                         0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // char may be signed, so bytes from 0x80 up would compare as negative without the cast.
    const auto b = static_cast<unsigned char>(ch);
    // Outside 0x80 to 0x9F the byte is its own code point. Byte 0x80 becomes U+20AC, written as E2
    // 82 AC; the table holds nothing that needs four bytes.
    const char32_t c = b < 0x80 ? b : b < 0xA0 ? kHigh[b - 0x80] : b;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace bench::panelcfg

namespace bench::panelcfg {

namespace {

// Does not refuse surrogates: U+D800 is written as ED A0 80, which decode_text needs to carry
// unpaired ones through.
void put_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

/* The code point at text[i] and its length; surrogates are read (the text of a
   UTF-16 file keeps them), anything else not valid is none of length 1. */
std::pair<std::optional<char32_t>, size_t> next_point(std::string_view text, size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) return {b, 1};
  // The length comes from the lead byte; 0 marks bytes that cannot start a sequence: continuation
  // bytes, C0 and C1, and F5 and up.
  const size_t n = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? (b < 0xF0 ? 3 : 0) : b >= 0xC2 ? 2 : 0;
  if (n == 0 || i + n > text.size()) return {std::nullopt, 1};
  // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for a length of 2, 3 or 4.
  char32_t c = b & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) {
    const auto t = static_cast<unsigned char>(text[i + k]);
    if ((t & 0xC0) != 0x80) return {std::nullopt, 1};
    c = (c << 6) | (t & 0x3F);
  }
  // Refuses overlong forms: E0 80 80 decodes to 0, below the 0x800 that three bytes must reach.
  const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  if (c < least || c > 0x10FFFF) return {std::nullopt, 1};
  return {c, n};
}

}  // namespace

// The ranges from begin to next cover the text without gaps. "a\r\n\r\nb" gives {0,1,3}, {3,3,5},
// {5,6,6}. A final line ending adds no empty line after it, and empty text gives no lines.
std::vector<TextLine> split_lines(std::string_view text) {
  std::vector<TextLine> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) {
      lines.push_back({begin, text.size(), text.size()});
      break;
    }
    size_t next = end + 1;
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    lines.push_back({begin, end, next});
    begin = next;
  }
  return lines;
}

// Goes by the byte-order mark alone: UTF-8 without one, and empty input, come out as code_page.
Encoding detect_encoding(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return Encoding::utf8_bom;
  if (bytes.starts_with("\xFF\xFE")) return Encoding::utf16le;
  if (bytes.starts_with("\xFE\xFF")) return Encoding::utf16be;
  return Encoding::code_page;
}

// The encoding must be the one detect_encoding gives for these same bytes, since the mark's length
// is dropped without looking at it again.
std::string decode_text(std::string_view bytes, Encoding encoding, std::string* tail) {
  // Clears what an earlier call left, so that the tail is empty unless this input has an odd byte.
  if (tail) tail->clear();
  switch (encoding) {
    case Encoding::code_page: return std::string(bytes);
    case Encoding::utf8_bom: return std::string(bytes.substr(3));
    case Encoding::utf16le:
    case Encoding::utf16be: break;
  }
  const bool le = encoding == Encoding::utf16le;
  std::string out;
  out.reserve(bytes.size());
  const size_t units = (bytes.size() - 2) / 2;
  auto unit = [&](size_t i) {
    const auto a = static_cast<unsigned char>(bytes[2 + 2 * i]),
               b = static_cast<unsigned char>(bytes[3 + 2 * i]);
    return static_cast<char32_t>(le ? a | b << 8 : a << 8 | b);
  };
  for (size_t i = 0; i < units; ++i) {
    char32_t c = unit(i);
    // A high surrogate joins with the low one after it: D83D DE00 gives U+1F600. One without a
    // partner goes on alone to put_utf8.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
      const char32_t low = unit(i + 1);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    put_utf8(out, c);
  }
  if (tail && bytes.size() % 2 == 1) *tail = std::string(bytes.substr(bytes.size() - 1));
  return out;
}

std::string encode_text(std::string_view text, Encoding encoding, std::string_view tail) {
  switch (encoding) {
    case Encoding::code_page: return std::string(text);
    case Encoding::utf8_bom: return "\xEF\xBB\xBF" + std::string(text);
    case Encoding::utf16le:
    case Encoding::utf16be: break;
  }
  const bool le = encoding == Encoding::utf16le;
  std::string out(le ? "\xFF\xFE" : "\xFE\xFF");
  // An upper bound: one to three UTF-8 bytes give one unit of two bytes, and four give two units.
  out.reserve(2 + text.size() * 2 + tail.size());
  auto put = [&](char32_t u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += le ? lo : hi;
    out += le ? hi : lo;
  };
  for (size_t i = 0; i < text.size();) {
    auto [c, n] = next_point(text, i);
    i += n;
    // Surrogates read by next_point pass through as single units and so restore the original ones;
    // an invalid byte becomes U+FFFD.
    const char32_t p = c.value_or(0xFFFD);
    if (p >= 0x10000) {
      put(0xD800 + ((p - 0x10000) >> 10));
      put(0xDC00 + ((p - 0x10000) & 0x3FF));
    } else {
      put(p);
    }
  }
  out.append(tail);
  return out;
}

// Each invalid byte gives its own U+FFFD, while a surrogate's three bytes give one together.
std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto [c, n] = next_point(text, i);
    if (c && (*c < 0xD800 || *c >= 0xE000))
      out.append(text.substr(i, n));
    else
      put_utf8(out, 0xFFFD);
    i += n;
  }
  return out;
}

}  // namespace bench::panelcfg
