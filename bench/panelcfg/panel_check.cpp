/*
** The panel check over a source: lookups through the reader, other gauges'
** pictures (each cabinet opened once), the budget, and the diagnostics of names
** refused.
*/
#include "bench/panelcfg/panel_check.h"

#include <map>
#include <memory>
#include <set>

#include "bench/base/strings.h"
#include "bench/panelcfg/bitmap.h"
#include "bench/panelcfg/text.h"
#include "bench/panelcfg/vc_sheet.h"

namespace bench::panelcfg {

namespace {

// The span borrows the string's storage and copies nothing, so the string must outlive each use of
// it and stay unchanged meanwhile.
std::span<const uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string folder_of(const std::string& path) {
  // "a/b/panel.cfg" gives "a/b"; a path with no slash gives an empty folder, which stands for the
  // root of the source.
  size_t cut = path.rfind('/');
  return cut == std::string::npos ? "" : path.substr(0, cut);
}

/* A name refused: an error at the first line that gives it, once. */
struct Refusals {
  std::set<std::string> said;
  std::set<int> bitmap_lines; /* where the refusal stands for the bitmap's own diagnostic */
  std::vector<Diagnostic> out;
  void say(int line, const std::string& what, const std::string& name, const std::string& why) {
    // The set remembers kind and name joined by a line break, so a name repeated on later lines is
    // dropped and the first caller's line stands.
    if (!said.insert(what + '\n' + name).second) return;
    out.push_back(diagnostic(line, "path-outside",
                             what + " " + printable_text(name) + " is not followed: " + why +
                                 "; the simulator finds files only inside its own folder"));
  }
};

// Fills lookups.bitmaps with one entry per distinct name. Only the size is taken from the bytes
// here; the pixels are decoded later, in read_background, if a caller asks for them.
void find_bitmaps(PanelReader& reader, const Panel& panel, const std::string& panel_dir,
                  PanelLookups& lookups, Refusals& refused) {
  for (const Window& w : panel.windows) {
    // The 1024 name wins over the plain one when both are given, and the line is chosen by the
    // same test so that a refusal points at the name really used.
    const std::string& name = w.file_1024.empty() ? w.file : w.file_1024;
    const int line = w.file_1024.empty() ? w.file_line : w.file_1024_line;
    if (name.empty() || lookups.bitmaps.count(name)) continue;
    BitmapInfo info;
    Found found = reader.find(panel_dir, name);
    if (!found.refused.empty()) {
      refused.say(line, "bitmap", name, found.refused);
      refused.bitmap_lines.insert(line);
      info.path = name;
      info.error = found.refused;
    } else if (!found.path.empty()) {
      info.path = found.path;
      if (found.folder) {
        info.error = "a directory, not a file";
      } else if (auto bytes = reader.read(found.path, kMaxBitmapFileBytes)) {
        if (auto size = bitmap_size(as_bytes(**bytes))) {
          info.width = size->first;
          info.height = size->second;
        } else {
          info.error = size.why();
        }
      } else {
        info.error = bytes.why();
      }
    }
    // Stored even when nothing was found, with path and error left empty, so a second window with
    // the same name does not search again.
    lookups.bitmaps[name] = info;
  }
}

/* The first line naming each gauge file. */
std::map<std::string, int> gauge_file_lines(const Panel& panel) {
  // emplace keeps the entry already there, so the first mention wins, with windows walked before
  // virtual cockpits and a window's gauge lines before its dot forms.
  std::map<std::string, int> lines;
  for (const auto* list : {&panel.windows, &panel.vcockpits})
    for (const Window& w : *list) {
      for (const GaugeLine& g : w.gauges) lines.emplace(g.file, g.line);
      for (const DotForm& d : w.dot_forms) lines.emplace(d.file, d.line);
    }
  return lines;
}

// Tries each gauge file as .gau, then .cab, then a plain folder, in the panel's folder first and
// the Gauges folder second. The first match goes to lookups.gauges as text to show, and to paths
// as the path read_pictures will open.
void find_gauges(PanelReader& reader, const Panel& panel, const CheckSetup& setup,
                 const std::string& panel_dir, PanelLookups& lookups,
                 std::map<std::string, std::string>& paths, Refusals& refused) {
  const auto lines = gauge_file_lines(panel);
  for (const std::string& file : gauge_files_wanted(panel)) {
    GaugeSearch search;
    std::vector<std::string> tried;
    bool refusal = false;
    std::vector<std::string> dirs = {panel_dir};
    if (setup.gauges != panel_dir) dirs.push_back(setup.gauges); /* the page's files are one folder */
    for (const std::string& dir : dirs)
      for (const char* form : {".gau", ".cab", "/"}) {
        const bool folder = form[0] == '/';
        const std::string name = folder ? file : file + form;
        auto path = PanelReader::join(dir, name);
        if (!path) {
          // at() throws for an unknown key, so each name that gauge_files_wanted returns must also
          // be one gauge_file_lines collects.
          refused.say(lines.at(file), "gauge file", file, path.why());
          refusal = true;
          continue;
        }
        // The search stops here and not at the loop's head, so the remaining names still pass
        // through join and a refusal there is reported even after a match.
        if (!search.found.empty()) continue;
        Found found = reader.find(*path);
        if (!found.refused.empty()) {
          refused.say(lines.at(file), "gauge file", name, found.refused);
          refusal = true;
        }
        // The kind must agree with the form: a directory called "x.gau" does not count as a
        // module, nor a plain file "x" as a gauge folder.
        if (!found.path.empty() && found.folder == folder) {
          search.found = reader.shown(found.path) + (folder ? "/" : "");
          // The trailing slash is the only mark of a folder in this map; read_pictures tests for
          // it and strips it.
          paths[file] = found.path + (folder ? "/" : "");
        } else {
          tried.push_back(reader.shown(*path) + (folder ? "/" : ""));
        }
      }
    if (search.found.empty()) search.tried = std::move(tried);
    /* a refused name is said as such, not as a file missing */
    if (!search.found.empty() || (setup.whole && !refusal)) lookups.gauges[file] = search;
  }
}

/* A cabinet's files, the cabinet read and opened once a run. */
class Cabinets {
 public:
  explicit Cabinets(PanelReader& reader) : reader_(reader) {}
  /* the cabinet's files, or why the cabinet cannot be read at all */
  Result<GaugeFiles> open(const std::string& path) {
    auto known = open_.find(path);
    // Failures are kept as well, so a cabinet that could not be read is not tried again for its
    // next gauge.
    if (known != open_.end()) return known->second;
    auto bytes = reader_.read(path, kMaxGaugeFileBytes);
    Result<GaugeFiles> r = fail(std::string());
    if (!bytes)
      r = fail(bytes.why());
    else
      r = open_cabinet(as_bytes(**bytes));
    return open_.emplace(path, std::move(r)).first->second;
  }

 private:
  PanelReader& reader_;
  std::map<std::string, Result<GaugeFiles>> open_;
};

/* A gauge folder's files through the reader: a name inside the folder, never out of it. */
GaugeFiles folder_files(PanelReader& reader, const std::string& folder) {
  // The returned function holds the reader by reference and the folder by value: it may outlive
  // the folder argument but not the reader.
  return [&reader, folder](std::string_view name) -> Result<std::vector<uint8_t>> {
    // The name is first joined to an empty base, so it is judged alone. Joined straight to the
    // folder, a name that climbs out of it could still land elsewhere in the source and be
    // accepted.
    auto inside = PanelReader::join("", name);
    if (!inside) return fail(std::string("not a file of the gauge's folder: ") + inside.why());
    auto path = PanelReader::join(folder, *inside);
    Found found = path ? reader.find(*path) : Found{};
    if (!found.refused.empty()) return fail(found.refused);
    if (found.path.empty() || found.folder) return fail(std::string("no such file in the folder"));
    auto bytes = reader.read(found.path, kMaxGaugeFileBytes);
    if (!bytes) return fail(bytes.why());
    return std::vector<uint8_t>((*bytes)->begin(), (*bytes)->end());
  };
}

// Must run after find_gauges, which fills paths. One picture is read per pair of file and gauge,
// so lines that repeat a pair share the first result.
void read_pictures(PanelReader& reader, const Panel& panel, const std::map<std::string, std::string>& paths,
                   PanelCheck& check) {
  Cabinets cabinets(reader);
  for (const auto* list : {&panel.windows, &panel.vcockpits})
    for (const Window& w : *list)
      for (const GaugeLine& g : w.gauges) {
        const std::string key = picture_key(g.file, g.gauge);
        auto where = paths.find(g.file);
        if (g.morvaltine || where == paths.end() || check.lookups.pictures.count(key)) continue;
        const std::string& path = where->second;
        GaugePicture p;
        if (path.ends_with("/")) {
          p = xml_gauge_picture(folder_files(reader, path.substr(0, path.size() - 1)), g.gauge);
        } else if (equal_nocase(path.substr(path.size() - std::min<size_t>(4, path.size())), ".cab")) {
          auto files = cabinets.open(path);
          if (files)
            p = xml_gauge_picture(*files, g.gauge);
          else
            p.reason = "the cabinet " + reader.shown(path) + " cannot be read: " + files.why();
        } else if (auto bytes = reader.read(path, kMaxGaugeFileBytes)) {
          p = module_picture(as_bytes(**bytes), g.gauge);
        } else {
          p.reason = bytes.why();
        }
        // The pixels are charged once decoded. Past the budget the image is dropped and the reason
        // replaced, and this must precede the PictureInfo below, which copies the reason.
        if (p.image && !reader.spend(p.image->rgba.size(), "picture " + key)) {
          p.image.reset();
          p.reason = "its picture is " + reader.past_budget();
        }
        PictureInfo info{p.own(), 0, 0, p.from, p.reason};
        if (p.image) {
          info.width = p.image->width;
          info.height = p.image->height;
          check.pictures[key] = std::move(*p.image);
        }
        check.lookups.pictures[key] = info;
      }
}

/* Pictures that the window's pixels cannot hold: boxes, each said at its line. */
void say_pixel_budget(Panel& panel, const GaugeImages& pictures) {
  std::vector<Diagnostic> said;
  auto say = [&](const Window& w) {
    // The helper returns line numbers only, so they are matched back to the window's gauges to
    // name the file and gauge in the message.
    for (int line : pictures_past_pixel_budget(w, &pictures))
      for (const GaugeLine& g : w.gauges)
        if (g.line == line)
          said.push_back(diagnostic(
              line, "gauge-picture-unreadable",
              printable_text(g.key) + ": " + printable_text(g.file) + "!" + printable_text(g.gauge) +
                  " is drawn as a box: with the boxes before it, its picture is more than the " +
                  std::to_string(kMaxDesignUnits) + " x " + std::to_string(kMaxDesignUnits) +
                  " pixels the bench draws a window with"));
  };
  for (const Window& w : panel.windows) say(w);
  for (const Window& v : panel.vcockpits) say(drawn_target(v)); /* a sheet at its texture's pixels */
  panel.diagnostics.insert(panel.diagnostics.end(), said.begin(), said.end());
}

}  // namespace

// The order matters: the finders fill the lookups, read_pictures needs the paths from find_gauges,
// and resolve needs the lookups complete. The pixel budget comes after resolve because it works
// from each gauge's box and picture. Diagnostics are appended from several steps, so sorting comes
// last.
PanelCheck check_panel_text(PanelReader& reader, const CheckSetup& setup, std::string_view text) {
  PanelCheck check{parse_panel(text), {}, {}};
  const std::string panel_dir = folder_of(setup.cfg);
  Refusals refused;
  std::map<std::string, std::string> paths;
  find_bitmaps(reader, check.panel, panel_dir, check.lookups, refused);
  find_gauges(reader, check.panel, setup, panel_dir, check.lookups, paths, refused);
  read_pictures(reader, check.panel, paths, check);
  if (setup.module_gauges) {
    check.lookups.module_gauges = *setup.module_gauges;
    check.lookups.module_known = true;
  }
  resolve(check.panel, check.lookups);
  say_pixel_budget(check.panel, check.pictures);
  auto& d = check.panel.diagnostics;
  // A refused bitmap also carries an error in its lookup; the general diagnostic on that line is
  // removed so that the refusal added next is the only one said.
  std::erase_if(d, [&](const Diagnostic& x) {
    return x.code == "bitmap-unreadable" && refused.bitmap_lines.count(x.line);
  });
  d.insert(d.end(), refused.out.begin(), refused.out.end());
  if (reader.exceeded())
    d.push_back(diagnostic(0, "read-budget",
                           "what this check reads went " + reader.past_budget() +
                               ": later bitmaps and pictures are not read, their gauges drawn as boxes"));
  sort_by_line(d);
  return check;
}

std::optional<Rgba8Image> read_background(PanelReader& reader, const Window& window) {
  if (window.bitmap_path.empty()) return std::nullopt;
  auto bytes = reader.read(window.bitmap_path, kMaxBitmapFileBytes);
  if (!bytes) return std::nullopt;
  auto size = bitmap_size(as_bytes(**bytes));
  // The size is charged before decoding, at four bytes a pixel: 1024 x 768 costs 3,145,728 bytes.
  // The cast comes first so that the product is worked out in size_t and not in int.
  if (!size || !reader.spend(size_t(size->first) * size->second * 4, "bitmap " + window.bitmap_path))
    return std::nullopt;
  auto image = decode_bitmap(as_bytes(**bytes));
  if (!image) return std::nullopt;
  return std::move(*image);
}

std::string refused_edit(size_t bytes) {
  // The limit itself is allowed: 1,048,576 bytes pass and 1,048,577 are refused. The shift by 20
  // turns the limit into the 1 MiB shown.
  if (bytes <= kMaxPanelBytes) return "";
  return "the edited file would be " + std::to_string(bytes) + " bytes, past the " +
         std::to_string(kMaxPanelBytes >> 20) + " MiB the reader reads of a panel.cfg; nothing written";
}

// Fills the budget greedily in line order. With a limit of 100, Morvaltine's boxes at 40 and
// pictures of 50, 30 and 10: 50 brings the sum to 90, 30 would make 120 and is listed, 10 brings
// it to 100 and fits.
std::vector<int> pictures_past_pixel_budget(const Window& window, const GaugeImages* pictures) {
  constexpr int64_t kMaxScaledPixels = int64_t{kMaxDesignUnits} * kMaxDesignUnits;
  std::vector<int> past;
  int64_t scaled = 0;
  for (const GaugeLine& g : window.gauges)
    if (g.morvaltine && g.box_w > 0 && g.box_h > 0) scaled += int64_t{g.box_w} * g.box_h;
  if (!pictures) return past;
  for (const GaugeLine& g : window.gauges) {
    // Only a gauge whose own picture is loaded and whose box has a positive size takes part; the
    // others cost nothing and are never listed.
    if (g.morvaltine || !g.picture || !g.picture->own || g.box_w <= 0 || g.box_h <= 0 ||
        !pictures->count(picture_key(g.file, g.gauge)))
      continue;
    const int64_t pixels = int64_t{g.box_w} * g.box_h;
    // A picture that does not fit adds nothing to the sum, so a smaller one after it may still be
    // drawn. Reaching the limit exactly is allowed.
    if (scaled + pixels > kMaxScaledPixels)
      past.push_back(g.line);
    else
      scaled += pixels;
  }
  return past;
}

}  // namespace bench::panelcfg
