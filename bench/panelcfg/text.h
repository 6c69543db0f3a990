/*
** Small text helpers of the panel.cfg reader. The text is the file's bytes in the
** Windows code page, or the UTF-8 of its Unicode; case is folded for ASCII
** letters only.
*/
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/base/error.h"

namespace bench::panelcfg {

/* How the file's text is stored: the Windows code page (bytes as they are), or
   Unicode with a byte-order mark. */
enum class Encoding { code_page, utf8_bom, utf16le, utf16be };
const char* encoding_name(Encoding encoding);

/* One line of the file's text: its content [begin, end) without the line ending,
   and where the next line starts (end plus the CR LF, LF or lone CR, if any). */
struct TextLine {
  size_t begin = 0, end = 0, next = 0;
};

/* spaces and tabs off both ends */
std::string_view trim(std::string_view text);
std::string lower_case(std::string_view text);
/* a value up to its trailing // comment */
std::string_view strip_comment(std::string_view value);
/* fields between commas, each trimmed; "" gives none */
std::vector<std::string_view> split_commas(std::string_view text);
/* a whole decimal number with an optional sign, nothing else */
std::optional<int> parse_int(std::string_view text);
/* R,G,B of whole numbers from 0 to 255 (background_color=), nothing else */
std::optional<std::array<uint8_t, 3>> parse_rgb(std::string_view text);
/* edits (insert, delete, replace, swap of neighbours) from a to b */
int edit_distance(std::string_view a, std::string_view b);
/* lines ended by CR LF, LF or a lone CR */
std::vector<TextLine> split_lines(std::string_view text);
inline std::string printable_text(std::string_view text) { return bench::printable(text); }
/* The pieces one after another: the messages' one concatenation, out of line (the
   page's core is smaller for each of them). */
std::string cat(std::initializer_list<std::string_view> pieces);

}  // namespace bench::panelcfg

namespace bench::panelcfg {

/* The file's Windows-1252 bytes as UTF-8, for JSON and the page; the five bytes
   that code page leaves undefined become U+FFFD. */
std::string cp1252_to_utf8(std::string_view text);

/* The file's text and how it was stored; the bytes again from the text. A UTF-16
   file's unpaired surrogates become three bytes each, and a last odd byte goes to
   *tail, so that encoding the text gives the same bytes. */
Encoding detect_encoding(std::string_view bytes);
std::string decode_text(std::string_view bytes, Encoding encoding, std::string* tail);
std::string encode_text(std::string_view text, Encoding encoding, std::string_view tail);

/* UTF-8 with whatever is not valid (surrogates included) as U+FFFD. */
std::string valid_utf8(std::string_view text);

}  // namespace bench::panelcfg
