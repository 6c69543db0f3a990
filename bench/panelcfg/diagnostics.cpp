/*
** The panel's diagnostics, their codes and severities, and what a parsed panel
** offers its readers: counts, window lookups, gauge numbers, its text as UTF-8.
*/
#include <algorithm>
#include <iterator>

#include "bench/base/strings.h"
#include "bench/panelcfg/panel_cfg.h"
#include "bench/panelcfg/text.h"

namespace bench::panelcfg {

namespace {

/* The page lists no summaries, and its core counts towards the page's 1 MiB: there
   the table keeps the codes and severities only. */
#if defined(__EMSCRIPTEN__)
#define SUMMARY(text) ""
#else
#define SUMMARY(text) text
#endif

/* ORDER: the documentation lists the codes in this order. */
constexpr DiagnosticCode kCodes[] = {
    {"not-text", Severity::error,
     SUMMARY("the file holds NUL bytes and is no UTF-16 with a byte-order mark")},
    {"key-misspelt", Severity::error,
     SUMMARY("a gaugeNN or WindowNN key the simulator cannot read as one (fix-it)")},
    {"window-number", Severity::error, SUMMARY("a window past Window63")},
    {"no-window-titles", Severity::error, SUMMARY("windows but no [Window Titles]: none is created")},
    {"window-gap", Severity::error,
     SUMMARY("a window after a gap in [Window Titles] (fix-it: later ones renumbered)")},
    {"gauge-no-file", Severity::error, SUMMARY("a gauge line naming no gauge file")},
    {"module-gauge", Severity::error, SUMMARY("a Morvaltine line naming a gauge the module does not have")},
    {"place-refused", Severity::error,
     SUMMARY("--place found no window to write into, or no free gauge number")},
    {"alias-missing", Severity::error,
     SUMMARY("[fltsim] alias= naming no panel folder with a panel.cfg: no panel shown")},
    {"path-outside", Severity::error,
     SUMMARY("a file or folder named outside the simulator's folder: never followed")},
    {"string-too-long", Severity::error,
     SUMMARY("a gauge line longer than the reader takes once [Strings] is expanded")},
    {"variant-no-panel", Severity::error,
     SUMMARY("an aircraft.cfg entry naming a panel folder with no panel.cfg")},
    {"aircraft-unreadable", Severity::error, SUMMARY("an aircraft.cfg the bench cannot read")},
    {"key-near-miss", Severity::warning,
     SUMMARY("an unknown key one edit from a key the simulator reads (fix-it)")},
    {"line-near-miss", Severity::warning,
     SUMMARY("a stray line one edit from a key=value line or a section header (fix-it)")},
    {"section-repeated", Severity::warning, SUMMARY("a section again: its lines are ignored")},
    {"section-no-title", Severity::warning, SUMMARY("a [WindowNN] without a title: never created")},
    {"key-before-section", Severity::warning, SUMMARY("a key before any section: ignored")},
    {"duplicate-key", Severity::warning,
     SUMMARY("a key again: the first counts (fix-it for gauge keys: renumbered)")},
    {"gauge-far-outside", Severity::warning, SUMMARY("a gauge past -4096 to 4096: never seen")},
    {"gauge-outside", Severity::warning, SUMMARY("a gauge wholly outside its window: never seen")},
    {"gauge-clipped", Severity::warning,
     SUMMARY("a gauge reaching more than 3 pixels past its window's right or bottom edge: clipped")},
    {"gauge-stretched", Severity::warning, SUMMARY("Morvaltine's size changes its shape by more than 2 %")},
    {"window-distorts", Severity::warning,
     SUMMARY("with --screen: a window whose screen size changes the shape of Morvaltine in it")},
    {"gauge-file-missing", Severity::warning,
     SUMMARY("a gauge file found nowhere (once, at its first line)")},
    {"bitmap-missing", Severity::warning, SUMMARY("a window's bitmap not in the panel's folder")},
    {"bitmap-unreadable", Severity::warning, SUMMARY("a window's bitmap the bench cannot read")},
    {"size-mm", Severity::warning, SUMMARY("size_mm= that is not W,H or W in whole numbers")},
    {"vc-size", Severity::warning,
     SUMMARY("a virtual cockpit's size_mm= or pixel_size= that is not W,H in whole numbers")},
    {"place-not-created", Severity::warning,
     SUMMARY("--place wrote into a window the simulator never creates")},
    {"section-broken", Severity::warning,
     SUMMARY("a section header with no closing ] (fix-it for a name alone)")},
    {"window-no-size", Severity::warning, SUMMARY("a window with neither size_mm= nor a bitmap")},
    {"string-unknown", Severity::warning, SUMMARY("a %name% on a gauge line that [Strings] does not define")},
    {"key-unknown", Severity::note,
     SUMMARY("a key the bench does not know (later simulators' keys among them)")},
    {"section-text-after", Severity::note, SUMMARY("text after a section header")},
    {"title-no-section", Severity::note, SUMMARY("a title with no [WindowNN] section")},
    {"position-ignored", Severity::note, SUMMARY("position= beside window_pos=, which wins")},
    {"ratio-ignored", Severity::note,
     SUMMARY("window_size_ratio= other than 1 beside window_size=, which wins")},
    {"file-1024", Severity::note, SUMMARY("file_1024= beside file=: the bench draws file_1024")},
    {"background-color", Severity::note, SUMMARY("background_color= that is not R,G,B from 0 to 255")},
    {"window-too-large", Severity::note,
     SUMMARY("a window past 4096 units a side, which the bench does not draw")},
    {"gauge-invisible", Severity::note, SUMMARY("a gauge of size 0: loaded, not drawn")},
    {"gauge-name-missing", Severity::note,
     SUMMARY("a gauge file with no gauge name: which one loads is not documented")},
    {"gauge-size", Severity::note, SUMMARY("a width or height that is no whole number from 0 to 4096")},
    {"gauge-number-gap", Severity::note, SUMMARY("gauge numbers of a window skip one")},
    {"gauge-overlap", Severity::note, SUMMARY("a gauge drawn over earlier ones")},
    {"gauge-cropped", Severity::note,
     SUMMARY("a gauge starting left of or above its window: a crop, its middle shown")},
    {"module-not-installed", Severity::note, SUMMARY("Morvaltine not installed where the simulator looks")},
    {"vcockpit", Severity::note,
     SUMMARY("a virtual cockpit drawn as its texture sheet, with the choices the file leaves open")},
    {"vc-key", Severity::note, SUMMARY("a key a virtual-cockpit section is not documented to read")},
    {"vc-no-size", Severity::note, SUMMARY("a virtual cockpit with no readable size_mm= or pixel_size=")},
    {"no-2d-window", Severity::note, SUMMARY("a panel with no 2D window: Morvaltine needs one to be placed")},
    {"gauge-picture-unreadable", Severity::note,
     SUMMARY("another gauge drawn as a box, its file or picture unreadable (once for a file and a reason)")},
    {"read-budget", Severity::note,
     SUMMARY("what one check reads and decodes past its budget: later pictures drawn as boxes")},
    {"screen-choice", Severity::note,
     SUMMARY("with --screen: a rule the window keys leave open, and the bench's choice")},
    {"alias", Severity::note,
     SUMMARY("[fltsim] alias= followed, empty, or in the panel it names not followed again")},
    {"line-unreadable", Severity::note,
     SUMMARY("neither a [section], a key=value line nor a comment: skipped")},
    {"gauge-no-position", Severity::note,
     SUMMARY("a gauge line with no whole numbers X, Y (a logic gauge, perhaps)")},
    {"dot-form", Severity::note, SUMMARY("the 1998 form File.Gauge (fix-it when File.gau exists)")},
    {"key-switched-off", Severity::note,
     SUMMARY("a gaugeNN or WindowNN key with characters put in front (xgauge01=): the line switched off")},
};

#undef SUMMARY

}  // namespace

/* the names every caller is checked against as it compiles are the table's, in its order */
constexpr bool names_are_the_table() {
  // The sizes are compared first, since the loop indexes both arrays by the same i and would read
  // past the end of a shorter kCodeNames.
  if (std::size(kCodes) != std::size(kCodeNames)) return false;
  // Position matters, not just presence: a CodeName carries only an index, so two rows swapped in
  // one list would give a diagnostic another code's text and severity.
  for (size_t i = 0; i < std::size(kCodes); ++i)
    if (kCodes[i].code != kCodeNames[i]) return false;
  return true;
}
// Adding, removing or moving a code means the same change in kCodes and kCodeNames; the build
// stops here until they agree.
static_assert(names_are_the_table(), "kCodeNames (codes.h) lists the table's codes in its order");

// The span views a constant array with static storage, so callers may keep it as long as they
// like.
std::span<const DiagnosticCode> diagnostic_codes() { return kCodes; }

// The index is used unchecked. A CodeName made from a name holds a position index_of found,
// "not-text" giving 0; one made by CodeName::at holds whatever number it was handed, so its caller
// must keep that below the table's size.
const DiagnosticCode& diagnostic_code(CodeName code) { return kCodes[code.index]; }

// The way in for codes that arrive as text while the program runs, which the compile-time
// constructor cannot take. The match is exact, case included, and an unknown code comes back as
// nullopt.
std::optional<CodeName> find_code(std::string_view code) {
  for (size_t i = 0; i < std::size(kCodes); ++i)
    if (kCodes[i].code == code) return CodeName::at(i);
  return std::nullopt;
}

void sort_by_line(std::vector<Diagnostic>& diagnostics) {
  /* a counting sort: lines are few and small, and it is stable */
  int last = 0;
  for (const Diagnostic& d : diagnostics) last = std::max(last, d.line);
  std::vector<size_t> at(static_cast<size_t>(last) + 2, 0), order(diagnostics.size());
  // Counting at line + 1 leaves at[line] to become the number of diagnostics on smaller lines once
  // the sums below are made.
  for (const Diagnostic& d : diagnostics) ++at[static_cast<size_t>(d.line) + 1];
  for (size_t i = 1; i < at.size(); ++i) at[i] += at[i - 1];
  // Each slot handed out moves its line's next one up by one; going through the input from front
  // to back is what makes the sort stable.
  for (size_t i = 0; i < diagnostics.size(); ++i) order[at[static_cast<size_t>(diagnostics[i].line)]++] = i;
  std::vector<Diagnostic> sorted;
  sorted.reserve(diagnostics.size());
  for (size_t i : order) sorted.push_back(std::move(diagnostics[i]));
  diagnostics = std::move(sorted);
}

namespace {

/* Drops a UTF-8 character cut short at the end of `text` (code-page text loses at
   most three bytes more). */
void drop_partial_char(std::string& text) {
  // Three bytes back are enough: the longest character has four bytes, so one cut short has its
  // lead byte among the last three.
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto b = static_cast<unsigned char>(text[text.size() - back]);
    // A byte of the form 10xxxxxx continues a character, so the search goes on to the byte that
    // leads it.
    if ((b & 0xC0) == 0x80) continue;
    // The lead byte tells how long the character should be, and `back` how much of it is there. A
    // lone C3 at the end has length 2 and back 1, so it is dropped; C3 A9 has length 2 and back 2
    // and stays. A plain ASCII byte has length 1 and also stays.
    const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (length > back) text.resize(text.size() - back);
    return;
  }
}

}  // namespace

// Two limits work in one pass: a run without spaces is cut after kMaxQuotedBytes bytes, and the
// whole after kMaxMessageBytes. The notes on what was cut are added on top, so the result can be
// somewhat longer than the limit.
std::string bounded_message(std::string_view message) {
  std::string out;
  size_t run = 0; /* bytes since the last space */
  for (size_t i = 0; i < message.size(); ++i) {
    // Tested before byte i is copied, so a message that just fits is returned whole, and size - i
    // counts byte i among those left out.
    if (out.size() >= kMaxMessageBytes) {
      drop_partial_char(out);
      return out + "... (" + std::to_string(message.size() - i) + " bytes more)";
    }
    const char c = message[i];
    // The run counts bytes, not characters, and a space starts it again at 0.
    run = c == ' ' ? 0 : run + 1;
    if (run <= kMaxQuotedBytes) {
      out += c;
      continue;
    }
    /* a name or value past the quote's length: its start, and how long it is */
    size_t end = message.find(' ', i);
    if (end == std::string_view::npos) end = message.size();
    // The cut falls at a byte count, which may be inside a UTF-8 character.
    drop_partial_char(out);
    // The first byte too many is at i, so the run began kMaxQuotedBytes before it, and the sum is
    // the length of the whole run. Were the limit 10, a word of 25 bytes from position 0 would
    // stop at i = 10 with end = 25, giving 15 + 10 = 25.
    out += "... (" + std::to_string(end - i + kMaxQuotedBytes) + " bytes)";
    // The loop's ++i then lands on the space, which is copied and resets the run, or on the end of
    // the message.
    i = end - 1;
  }
  return out;
}

// Severity and code come from the table's row, so a caller cannot report a code at another
// severity. The last field starts empty.
Diagnostic diagnostic(int line, CodeName code, std::string message) {
  const DiagnosticCode& c = diagnostic_code(code);
  // A message this short cannot hold a run over the quote limit, so it skips the pass byte by
  // byte.
  if (message.size() > kMaxQuotedBytes) message = bounded_message(message);
  return {line, c.severity, c.code, std::move(message), {}};
}

const char* severity_name(Severity severity) {
  switch (severity) {
    case Severity::error: return "error";
    case Severity::warning: return "warning";
    case Severity::note: return "note";
  }
  // Reached only by a value outside the enumeration; with no default case, compilers can warn when
  // a new severity is not handled.
  return "note";
}

const char* encoding_name(Encoding encoding) {
  switch (encoding) {
    // The name agrees with utf8_of, which reads code-page text as windows-1252.
    case Encoding::code_page: return "windows-1252";
    case Encoding::utf8_bom: return "utf-8";
    case Encoding::utf16le: return "utf-16le";
    case Encoding::utf16be: return "utf-16be";
  }
  return "windows-1252";
}

// Returns the first window of that number in file order as stored, or null. The pointer is into
// `windows` itself, so it lasts only as long as that element stays where it is.
Window* Panel::window(int number) {
  for (Window& w : windows)
    if (w.number == number) return &w;
  return nullptr;
}
// The cast lets both forms share one search; it is harmless because that search changes nothing
// and the result is const again.
const Window* Panel::window(int number) const { return const_cast<Panel*>(this)->window(number); }

bool Panel::has_errors() const { return count(Severity::error) > 0; }

size_t Panel::count(Severity severity) const {
  return static_cast<size_t>(std::count_if(diagnostics.begin(), diagnostics.end(),
                                           [&](const Diagnostic& d) { return d.severity == severity; }));
}

// Built from gauge_keys rather than from the parsed gauge lines, so a number counts as taken by
// its key alone. The numbers index taken_ unchecked and must lie from 0 to kMaxGaugeNumber; a
// repeated one just marks its place again.
GaugeNumbers::GaugeNumbers(const Window& window) : taken_(kMaxGaugeNumber + 1, false) {
  for (const GaugeKey& k : window.gauge_keys) {
    taken_[static_cast<size_t>(k.number)] = true;
    highest_ = std::max(highest_, k.number);
  }
}

bool GaugeNumbers::take(int number) {
  // The range is tested before the number is used as an index. A refusal leaves the state as it
  // was.
  if (number < 0 || number > kMaxGaugeNumber || taken_[static_cast<size_t>(number)]) return false;
  taken_[static_cast<size_t>(number)] = true;
  highest_ = std::max(highest_, number);
  return true;
}

// Hands out a number and marks it taken, so repeated calls give different ones. It goes on after
// the highest and leaves gaps alone: with 0, 1 and 5 taken it gives 6, not 2.
std::optional<int> GaugeNumbers::next() {
  int n = highest_ + 1;
  if (n > kMaxGaugeNumber) {
    // Only when the highest number is in use are the gaps searched, from the lowest up; nullopt
    // means that none is left.
    auto free = std::find(taken_.begin(), taken_.end(), 0);
    if (free == taken_.end()) return std::nullopt;
    n = static_cast<int>(free - taken_.begin());
  }
  taken_[static_cast<size_t>(n)] = true;
  // The maximum matters for a number taken from a gap, which must not pull highest_ down.
  highest_ = std::max(highest_, n);
  return n;
}

// Takes the encoding and tail from the panel, so an edit of panel.text is written back in the form
// the file was read in.
std::string encode_text(const Panel& panel, std::string_view text) {
  return encode_text(text, panel.encoding, panel.tail);
}

// Only code-page text needs converting; for the other encodings the text is handled as UTF-8
// already and goes through valid_utf8.
std::string utf8_of(const Panel& panel, std::string_view text) {
  return panel.encoding == Encoding::code_page ? cp1252_to_utf8(text) : valid_utf8(text);
}

std::optional<int> parse_window_number(std::string_view text) {
  // The prefix goes only when something follows it, in any case of letters: "Window05" and "05"
  // are read alike, while a bare "window" is left whole for parse_int.
  if (text.size() > 6 && equal_nocase(text.substr(0, 6), "window")) text.remove_prefix(6);
  auto n = parse_int(text);
  // Signs are looked for in the text because the value cannot show them: "-0" would be 0 and pass
  // the range test.
  if (!n || *n < 0 || *n > kMaxWindow || text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  return n;
}

}  // namespace bench::panelcfg
