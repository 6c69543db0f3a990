/*
** The panel JSON: windows, gauges, diagnostics and the summary, written as text
** (the page takes it as it is; the command line reads it into a tree to add its
** clicks and edits).
*/
#include "bench/panelcfg/panel_json.h"

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <vector>

#include "bench/base/strings.h"
#include "bench/panelcfg/text.h"
#include "bench/panelcfg/vc_sheet.h"

namespace bench::panelcfg {

namespace {

/* JSON text written in order; a comma goes before every member or element but
   the first of its object or array. */
class Writer {
 public:
  /* with a sink, what is written goes there in pieces as it grows: a document of
     many gauges is never held whole */
  explicit Writer(std::ostream* sink = nullptr) : sink_(sink) {}
  std::string text;

  /* the text so far to the sink, once it is large (`all`: whatever it is) */
  void spill(bool all = false) {
    if (sink_ == nullptr || text.empty() || (!all && text.size() < kSpillBytes)) return;
    last_ = text.back();
    sink_->write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
  }

  /* UTF-8 text as a key: escaped as a string is, for a key taken from the file */
  Writer& key(std::string_view name) {
    comma();
    string(name);
    text += ':';
    return *this;
  }
  Writer& open(char bracket) {
    text += bracket;
    return *this;
  }
  Writer& element() {
    comma();
    return *this;
  }
  Writer& close(char bracket) {
    text += bracket;
    return *this;
  }
  Writer& number(int64_t v) {
    text += std::to_string(v);
    return *this;
  }
  Writer& boolean(bool v) {
    text += v ? "true" : "false";
    return *this;
  }
  Writer& null() {
    text += "null";
    return *this;
  }
  Writer& raw(std::string_view json) {
    text += json;
    return *this;
  }
  /* UTF-8 text as a JSON string */
  Writer& string(std::string_view s) {
    text += '"';
    for (char c : s) {
      const auto b = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        text += '\\';
        text += c;
      } else if (b < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
        text += escaped;
      } else {
        text += c;
      }
    }
    text += '"';
    return *this;
  }

 private:
  static constexpr size_t kSpillBytes = size_t(64) << 10;
  void comma() {
    const char before = text.empty() ? last_ : text.back();
    if (before != 0 && before != '{' && before != '[') text += ',';
  }
  std::ostream* sink_;
  char last_ = 0; /* the last character spilled, for the commas */
};

void text_or_null(Writer& out, const Panel& panel, const std::string& s) {
  if (s.empty())
    out.null();
  else
    out.string(utf8_of(panel, s));
}

// Expects a gauge that resolve() has been through. The members tried, picture, parameter and frame
// are written only in some cases, so a reader must test for them.
void gauge_json(Writer& out, const Panel& panel, const GaugeLine& g, std::string_view frame) {
  out.element().open('{');
  out.key("number").number(g.number);
  out.key("line").number(g.line);
  out.key("key").string(utf8_of(panel, g.key));
  out.key("file").string(utf8_of(panel, g.file));
  out.key("gauge").string(utf8_of(panel, g.gauge));
  out.key("x").number(g.x);
  out.key("y").number(g.y);
  /* a width alone on another gauge is known; its height follows that gauge's own
     shape, which only the simulator can tell: null, as for a line with no size */
  out.key("w");
  // For a width of 200 alone and no picture read, w is 200 and h is null, while box_w and box_h
  // are both 200, the square resolve_gauge gives it.
  if (g.size_known)
    out.number(g.box_w);
  else if (g.w)
    out.number(*g.w);
  else
    out.null();
  out.key("h");
  if (g.size_known)
    out.number(g.box_h);
  else
    out.null();
  out.key("size_known").boolean(g.size_known);
  out.key("box_w").number(g.box_w); /* the box drawn: the marker's size where the size is unknown */
  out.key("box_h").number(g.box_h);
  out.key("found");
  text_or_null(out, panel, g.found);
  if (g.found.empty()) {
    out.key("tried").open('[');
    for (const std::string& t : g.tried) out.element().string(utf8_of(panel, t));
    out.close(']');
  }
  out.key("runs").boolean(g.morvaltine);
  /* another gauge: its own picture read from its file, or a box and why */
  if (!g.morvaltine) {
    out.key("picture").open('{');
    // picture is null when no lookup gave one, so it is tested before own.
    if (g.picture && g.picture->own) {
      out.key("kind").string("own");
      out.key("size").open('[').number(g.picture->width).element().number(g.picture->height).close(']');
      out.key("from").string(utf8_of(panel, g.picture->from));
    } else {
      out.key("kind").string("box");
      // A picture that was tried carries its own reason. Without one, an empty found tells a
      // missing file from one that is there but whose picture was not supplied.
      out.key("reason").string(g.picture         ? utf8_of(panel, g.picture->reason)
                               : g.found.empty() ? "its file is not installed"
                                                 : "its file was not read");
    }
    out.close('}');
  }
  if (!g.parameter.empty()) out.key("parameter").string(utf8_of(panel, g.parameter));
  // The frame is copied whole into each such gauge, so the text grows with their number.
  if (g.morvaltine && !frame.empty()) out.key("frame").raw(frame);
  out.close('}');
}

void window_json(Writer& out, const Panel& panel, const Window& w, bool vcockpit, std::string_view frame) {
  out.element().open('{');
  out.key("number").number(w.number);
  out.key("title").string(utf8_of(panel, w.title));
  out.key("line").number(w.line);
  if (!vcockpit) {
    out.key("created").boolean(w.created);
    if (!w.created) out.key("why").string(w.why);
  } else {
    /* the number --window, --place and the page choose the sheet by; its texture */
    const Sheet s = sheet_of(w);
    out.key("target").number(kSheetTarget + w.number);
    out.key("texture");
    text_or_null(out, panel, s.texture);
    out.key("pixel_size");
    if (s.width > 0 && w.width > 0)
      out.open('[').number(s.width).element().number(s.height).close(']');
    else
      out.null();
  }
  out.key("size");
  if (w.width > 0)
    out.open('[').number(w.width).element().number(w.height).close(']');
  else
    out.null();
  out.key("background");
  text_or_null(out, panel, w.background);
  if (const auto& c = w.background_color)
    out.key("background_color")
        .open('[')
        .number((*c)[0])
        .element()
        .number((*c)[1])
        .element()
        .number((*c)[2])
        .close(']');
  out.key("settings").open('{');
  for (const Setting& s : w.settings) out.key(utf8_of(panel, s.key)).string(utf8_of(panel, s.value));
  out.close('}');
  out.key("gauges").open('[');
  for (const GaugeLine& g : w.gauges) {
    gauge_json(out, panel, g, frame);
    out.spill();
  }
  out.close(']');
  out.close('}');
}

}  // namespace

namespace {

/* The section each line is in, by the order of its header (0: before any). */
std::vector<int> line_sections(const Panel& panel) {
  std::vector<int> sections(panel.lines.size() + 1, 0);
  int section = 0;
  for (size_t i = 0; i < panel.lines.size(); ++i) {
    const TextLine& l = panel.lines[i];
    if (trim(std::string_view(panel.text).substr(l.begin, l.end - l.begin)).starts_with('[')) ++section;
    sections[i + 1] = section;
  }
  return sections;
}

}  // namespace

std::vector<int> line_windows(const Panel& panel) {
  std::vector<int> owners(panel.lines.size() + 1, -1);
  int section = -1;
  for (size_t i = 0; i < panel.lines.size(); ++i) {
    const TextLine& l = panel.lines[i];
    std::string_view text = trim(std::string_view(panel.text).substr(l.begin, l.end - l.begin));
    if (text.starts_with('[')) {
      size_t close = text.find(']');
      std::string_view name = close == std::string_view::npos ? "" : trim(text.substr(1, close - 1));
      section = -1;
      if (name.size() > 6 && equal_nocase(name.substr(0, 6), "window") &&
          name.substr(6).find_first_not_of("0123456789") == std::string_view::npos && name.size() < 12)
        section = std::stoi(std::string(name.substr(6)));
      /* a virtual cockpit's lines are its sheet's (vc_sheet.h) */
      else if (auto sheet = name.size() > 8 && equal_nocase(name.substr(0, 8), "vcockpit")
                                ? parse_target(name)
                                : std::nullopt)
        section = *sheet;
    }
    owners[i + 1] = section;
  }
  for (const Window& w : panel.windows)
    if (w.title_line > 0 && static_cast<size_t>(w.title_line) < owners.size())
      owners[w.title_line] = w.number;
  return owners;
}

namespace {

struct Owners {
  std::vector<int> windows, sections;
  explicit Owners(const Panel& panel) : windows(line_windows(panel)), sections(line_sections(panel)) {}
};

void diagnostic_json(Writer& out, const Panel& panel, const Diagnostic& d, const Owners& owners) {
  out.element().open('{');
  out.key("line").number(d.line);
  /* a fix-it that changes lines of another section (a gap in [Window Titles]
     renumbers titles and sections) is the file's as a whole */
  auto known = [&](int line) { return line > 0 && static_cast<size_t>(line) < owners.windows.size(); };
  int window = known(d.line) ? owners.windows[d.line] : -1;
  for (const FixLine& f : d.fix)
    if (!known(f.line) || owners.sections[f.line] != owners.sections[d.line]) window = -1;
  out.key("window");
  if (window >= 0)
    out.number(window);
  else
    out.null();
  out.key("severity").string(severity_name(d.severity));
  out.key("code").string(d.code);
  out.key("message").string(utf8_of(panel, d.message));
  if (!d.fix.empty()) {
    out.key("fix").open('[');
    for (const FixLine& f : d.fix) {
      out.element().open('{');
      out.key("line").number(f.line);
      out.key("text").string(utf8_of(panel, f.text));
      out.close('}');
    }
    out.close(']');
  }
  out.close('}');
}

}  // namespace

std::string json_string(std::string_view text) {
  Writer out;
  out.string(text);
  // A member is not moved from by a plain return, so without std::move the text would be copied.
  return std::move(out.text);
}

namespace {

void panel_document(Writer& out, const Panel& panel, const std::string& file_name, std::string_view frame,
                    std::string_view before, std::string_view after) {
  out.open('{');
  if (!before.empty()) out.raw(before); /* the next key puts its comma */
  out.key("file").string(utf8_of(panel, file_name));
  out.key("encoding").string(encoding_name(panel.encoding));
  size_t windows = 0, gauges = 0;
  out.key("windows").open('[');
  for (const Window& w : panel.windows)
    if (w.line != 0) {
      window_json(out, panel, w, false, frame);
      ++windows;
      gauges += w.gauges.size();
    }
  out.close(']');
  out.key("vcockpits").open('[');
  for (const Window& v : panel.vcockpits) window_json(out, panel, v, true, frame);
  out.close(']');
  out.key("default_window");
  if (const Window* first = default_window(panel))
    out.number(first->number);
  else
    out.null();
  out.key("diagnostics").open('[');
  const Owners owners(panel);
  for (const Diagnostic& d : panel.diagnostics) {
    diagnostic_json(out, panel, d, owners);
    out.spill();
  }
  out.close(']');
  out.key("summary").open('{');
  out.key("windows").number(static_cast<int64_t>(windows));
  out.key("gauges").number(static_cast<int64_t>(gauges));
  out.key("errors").number(static_cast<int64_t>(panel.count(Severity::error)));
  out.key("warnings").number(static_cast<int64_t>(panel.count(Severity::warning)));
  out.key("notes").number(static_cast<int64_t>(panel.count(Severity::note)));
  out.close('}');
  if (!after.empty()) out.element().raw(after);
  out.close('}');
}

}  // namespace

std::string panel_json_text(const Panel& panel, const std::string& file_name, std::string_view frame) {
  Writer out;
  panel_document(out, panel, file_name, frame, {}, {});
  return std::move(out.text);
}

void write_panel_json(std::ostream& to, const Panel& panel, const std::string& file_name,
                      std::string_view frame, std::string_view before, std::string_view after) {
  Writer out(&to);
  panel_document(out, panel, file_name, frame, before, after);
  out.spill(true);
}

nlohmann::ordered_json diagnostic_json(const Panel& panel, const Diagnostic& diagnostic) {
  Writer out;
  diagnostic_json(out, panel, diagnostic, Owners(panel));
  return nlohmann::ordered_json::parse(out.text);
}

nlohmann::ordered_json screen_json(const ScreenLayout& layout) {
  nlohmann::ordered_json windows = nlohmann::ordered_json::array();
  for (const ScreenWindow& at : layout.windows)
    windows.push_back({{"number", at.number},
                       {"x", at.x},
                       {"y", at.y},
                       {"w", at.w},
                       {"h", at.h},
                       {"shown", at.shown},
                       {"hidden", at.hidden_at_start}});
  return {{"size", {layout.width, layout.height}}, {"windows", windows}};
}

nlohmann::ordered_json panel_json(const Panel& panel, const std::string& file_name,
                                  const nlohmann::ordered_json* frame) {
  // Bytes that are not valid UTF-8 are replaced, where dump would otherwise throw. A null frame
  // gives empty text, which panel_json_text takes as no frame.
  const std::string frame_text =
      frame ? frame->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) : std::string();
  // Parsing the finished text, rather than building a second tree, keeps this form and the text
  // form from drifting apart.
  return nlohmann::ordered_json::parse(panel_json_text(panel, file_name, frame_text));
}

}  // namespace bench::panelcfg
