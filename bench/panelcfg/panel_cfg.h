/*
** A panel.cfg read as the simulator reads it: windows with their design size,
** background and gauge lines, each line keeping its number and its place in the
** file, and diagnostics at their lines. Pure: the caller reads the files and hands
** in what the lookups found (PanelLookups), so the page runs the same code.
*/
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/panelcfg/codes.h"
#include "bench/panelcfg/text.h"

namespace bench::panelcfg {

enum class Severity { error, warning, note };
const char* severity_name(Severity severity);

/* One line of a fix-it: the line's new content, without its ending. */
struct FixLine {
  int line = 0;
  std::string text;
};

struct Diagnostic {
  int line = 0; /* 1-based; 0 for the file as a whole */
  Severity severity = Severity::note;
  std::string_view code; /* one of diagnostic_codes() */
  std::string message;
  std::vector<FixLine> fix; /* empty: no mechanical fix */
};

/* Every diagnostic the reader gives, with its severity: an error only for what
   the simulator certainly ignores or breaks, a warning for a probable unintended
   consequence, a note for information and whatever is not documented. */
struct DiagnosticCode {
  std::string_view code;
  Severity severity;
  std::string_view summary;
};
std::span<const DiagnosticCode> diagnostic_codes();
/* The entry of `code`. */
const DiagnosticCode& diagnostic_code(CodeName code);
/* A code given as text (--fix CODES): its entry's index, or none. */
std::optional<CodeName> find_code(std::string_view code);

/* Orders what has a `line` by it (diagnostics, fix-its): one comparator type, so
   that each sort is made once. */
struct ByLine {
  template <typename T>
  bool operator()(const T& a, const T& b) const {
    return a.line < b.line;
  }
};
/* Diagnostics into line order, those of a line kept in the order they came. */
void sort_by_line(std::vector<Diagnostic>& diagnostics);

/* A diagnostic quotes at most about this much of any name or value, and says at most
   this much in all: its output grows no faster than the file. */
inline constexpr size_t kMaxQuotedBytes = 200;
inline constexpr size_t kMaxMessageBytes = 2000;
/* `message` with each run past kMaxQuotedBytes without a space cut to its start and
   its length, and the whole cut at kMaxMessageBytes. */
std::string bounded_message(std::string_view message);

/* A diagnostic of `code`, with the code's severity and its message bounded. */
Diagnostic diagnostic(int line, CodeName code, std::string message);

/* The name of the gauge module the bench runs, as a gauge line names its file. */
inline constexpr std::string_view kModuleName = "Morvaltine";

/* Another gauge's own picture as the caller read it from the gauge's file: its size
   and where it came from, or why the gauge is drawn as a box. */
struct PictureInfo {
  bool own = false;
  int width = 0, height = 0;
  std::string from;   /* the resource or file read */
  std::string reason; /* without a picture */
};

/* Names many lines share (the places tried for one gauge file): held once, however
   many lines name the file. */
class SharedNames {
 public:
  SharedNames() = default;
  SharedNames(std::vector<std::string> names)  // NOLINT: a list of names is one
      : names_(std::make_shared<const std::vector<std::string>>(std::move(names))) {}
  SharedNames(std::initializer_list<std::string> names) : SharedNames(std::vector<std::string>(names)) {}
  const std::vector<std::string>& all() const { return names_ ? *names_ : none(); }
  size_t size() const { return all().size(); }
  bool empty() const { return all().empty(); }
  auto begin() const { return all().begin(); }
  auto end() const { return all().end(); }

 private:
  static const std::vector<std::string>& none() {
    static const std::vector<std::string> empty;
    return empty;
  }
  std::shared_ptr<const std::vector<std::string>> names_;
};

struct GaugeLine {
  int number = 0;  /* the NN of gaugeNN */
  std::string key; /* as written */
  int line = 0;
  std::string file, gauge; /* File!Gauge */
  int x = 0, y = 0;
  std::optional<int> w, h; /* as written; both 0: loaded, not drawn */
  std::string parameter;
  bool morvaltine = false; /* the file is the module the bench runs */
  /* after resolve(): the box in design units, where its size is known */
  bool size_known = false;
  int box_w = 0, box_h = 0;           /* 0 x 0: not drawn */
  std::string found;                  /* where the gauge file was found, else empty */
  SharedNames tried;                  /* every place looked at, when not found */
  std::optional<PictureInfo> picture; /* another gauge whose file was found */
};

/* A gaugeNN key as the simulator reads it, whatever the line holds. */
struct GaugeKey {
  int number = 0;
  int line = 0;
};

/* A gauge line in the 1998 form File.Gauge: kept apart, for its fix-it. */
struct DotForm {
  int line = 0;
  std::string file;
  std::string fixed; /* the line with File!Gauge */
};

struct Setting {
  std::string key, value;
  int line = 0;
};

struct Window {
  int number = 0;
  std::string title;
  int title_line = 0; /* in [Window Titles]; 0: no title */
  int line = 0;       /* of the [WindowNN] header; 0: no section */
  int last_line = 0;  /* the section's last key or gauge line (the header when none) */
  std::string file, file_1024;
  int file_line = 0, file_1024_line = 0;
  std::vector<int> size_mm; /* as written: none, one or two values */
  int size_line = 0;
  std::vector<Setting> settings;    /* position, window_pos, visible and the like */
  std::vector<GaugeLine> gauges;    /* in line order: the lines the bench draws */
  std::vector<GaugeKey> gauge_keys; /* every gaugeNN key line of the section */
  std::vector<DotForm> dot_forms;
  int html_gauges = 0;                                    /* htmlgaugeNN= lines of a [VCockpitNN] */
  std::optional<std::array<uint8_t, 3>> background_color; /* R, G, B */
  bool created = false;                                   /* titled, before any gap, with a section */
  bool vcockpit = false; /* a [VCockpitNN]: drawn as its texture sheet (vc_sheet.h) */
  std::string why;       /* when not created */
  /* after resolve() */
  std::string background;    /* the bitmap drawn, as the file names it; empty: none */
  std::string bitmap_path;   /* where it was found */
  int width = 0, height = 0; /* design size; 0: unknown */
};

struct Panel {
  Encoding encoding = Encoding::code_page;
  std::string text;              /* the file's text: the bytes, or UTF-8 of its Unicode (unpaired
                                    surrogates kept as three bytes each) */
  std::string tail;              /* a last odd byte of UTF-16, kept for writing */
  std::vector<Window> windows;   /* by number */
  std::vector<Window> vcockpits; /* [VCockpitNN], their keys in settings */
  /* [fltsim] alias=: the panel folder of another aircraft this one uses instead,
     relative to the simulator's Aircraft folder */
  std::optional<Setting> alias;
  /* [Strings] "name"=text, by lower-case name: what %name% on a gauge line stands for */
  std::map<std::string, std::string> strings;
  std::vector<Diagnostic> diagnostics;
  std::vector<TextLine> lines;

  Window* window(int number);
  const Window* window(int number) const;
  bool has_errors() const;
  size_t count(Severity severity) const;
};

/* What the caller found for the names a parsed panel asks for. */
struct BitmapInfo {
  std::string path;  /* where it was found; empty: not found */
  std::string error; /* why it could not be read, when found but unreadable */
  int width = 0, height = 0;
};
struct GaugeSearch {
  std::string found;
  SharedNames tried;
};
struct PanelLookups {
  std::map<std::string, BitmapInfo> bitmaps; /* by the name a window's file= gives */
  std::map<std::string, GaugeSearch> gauges; /* by the file a gauge line names */
  std::vector<std::string> module_gauges;    /* the gauge names the module offers */
  bool module_known = false;                 /* module_gauges was filled in */
  /* other gauges' pictures, by picture_key() of the line's File!Gauge */
  std::map<std::string, PictureInfo> pictures;
};

/* "file!gauge" in lower case: the two names compared without case, as the simulator does. */
std::string picture_key(std::string_view file, std::string_view gauge);

/* The simulator creates windows Window00 to Window63. */
inline constexpr int kMaxWindow = 63;
/* It reads gauge00 to gauge999 (three digits at most). */
inline constexpr int kMaxGaugeNumber = 999;
/* The longest gauge line the reader takes once [Strings] is expanded (the
   simulator's profile reader holds a line of a few thousand characters). */
inline constexpr size_t kMaxExpandedLine = 4096;
/* Screens of the simulator's time were at most 2048 pixels wide; a design size or
   a bitmap past twice that is a slip, and a picture of it would take 64 MB. */
inline constexpr int kMaxDesignUnits = 4096;

/* Reads the file: its encoding, then sections, keys, gauge lines and what is
   wrong with them as text. */
Panel parse_panel(std::string_view bytes);

/* The panel's text (or any text of the same file) as the bytes of its encoding. */
std::string encode_text(const Panel& panel, std::string_view text);

/* Text of the file as UTF-8 for JSON and the terminal: the code page converted,
   Unicode checked (what is not valid becomes U+FFFD). */
std::string utf8_of(const Panel& panel, std::string_view text);

/* The names parse_panel found that the caller looks up: every window's bitmap
   (file_1024= where given, else file=) and every gauge line's file. */
std::vector<std::string> bitmaps_wanted(const Panel& panel);
std::vector<std::string> gauge_files_wanted(const Panel& panel);

/* Design sizes, boxes and the diagnostics that need the lookups (sizes, clipping,
   overlaps, aspect, gauge files, the module's gauge names). Diagnostics end up in
   line order. */
void resolve(Panel& panel, const PanelLookups& lookups);

/* The window that --png draws by default: the first holding Morvaltine, else the
   first window; null when there is none. */
const Window* default_window(const Panel& panel);

/* A point of a window on a Morvaltine box, in the gauge's own pixels: the topmost
   box under (x, y), the gauge pixel whose scaled area holds the point's centre. */
struct GaugePoint {
  int line = 0; /* the gauge line hit */
  int x = 0, y = 0;
};
std::optional<GaugePoint> gauge_point(const Window& window, int x, int y);

/* Numbers for new gauge lines of a window: one past its highest gaugeNN key while
   that is one the simulator reads, then the lowest free ones; never the number of
   a key the window has, whatever its line holds. */
class GaugeNumbers {
 public:
  explicit GaugeNumbers(const Window& window);
  std::optional<int> next(); /* none: every number is taken */
  bool take(int number);     /* false: taken already, or not one the simulator reads */

 private:
  std::vector<char> taken_;
  int highest_ = -1;
};

/* "3", "03", "Window03": a window number, or none. */
std::optional<int> parse_window_number(std::string_view text);

}  // namespace bench::panelcfg
