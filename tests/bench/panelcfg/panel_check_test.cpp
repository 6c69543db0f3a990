/*
** The panel check over a source: names that leave the simulator's folder refused at
** their lines, the budget's boxes said once, a cabinet that cannot be read said once
** for the file, pictures past a window's pixels drawn as boxes, diagnostics that
** quote a bounded part of a name, edits refused that the reader would refuse.
*/
#include "bench/panelcfg/panel_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/panelcfg/panel_json.h"
#include "bench/panelview/compose.h"
#include "tests/bench/panelcfg/bmp_fixture.h"

namespace {

using namespace bench::panelcfg;
namespace fs = std::filesystem;

// Names in the panel are resolved from this file's folder, Aircraft/A/panel, three levels below
// the simulator's root. Three steps up still land inside it and a fourth leaves it, which the
// paths in the tests count on.
const std::string kCfg = "Aircraft/A/panel/panel.cfg";

// The pointers lead into p.diagnostics, so the panel must outlive the list. A call on a temporary,
// as in with_code(check(...).panel, ...), may use the result only within the same expression.
std::vector<const Diagnostic*> with_code(const Panel& p, std::string_view code) {
  std::vector<const Diagnostic*> out;
  for (const Diagnostic& d : p.diagnostics)
    if (d.code == code) out.push_back(&d);
  return out;
}

// The reader, and with it the budget, is made anew for each call, so two checks of one source do
// not share what they have spent.
PanelCheck check(MemorySource& source, const std::string& text, size_t budget = kReadBudget) {
  PanelReader reader(source, budget);
  CheckSetup setup;
  setup.cfg = kCfg;
  setup.module_gauges = std::vector<std::string>{"Morvaltine"};
  return check_panel_text(reader, setup, text);
}

// Two by two pixels: a window that takes its size from this bitmap is 2 wide, and its few bytes
// keep budget sums small.
std::string face() { return fixtures::bmp24(2, 2, {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}}); }

TEST(panel_check, a_name_leaving_the_simulators_folder_is_an_error_at_its_line_and_never_read) {
  MemorySource source;
  source.add("Aircraft/B/panel/shared.bmp", face());
  // From Gauges/Clock the image name resolves to the shared.bmp added above. The file exists, so
  // the picture can fail only on the rule about the gauge's folder, not on a missing file.
  source.add("Gauges/Clock/Clock.xml",
             "<Gauge Name=\"Clock\"><Image Name=\"../../Aircraft/B/panel/shared.bmp\"/></Gauge>");
  const std::string text =
      "[Window Titles]\nWindow00=A\nWindow01=B\nWindow02=C\n"
      "[Window00]\nfile=..\\..\\..\\..\\secret.bmp\nsize_mm=100,100\n" /* 6 */
      "gauge00=..\\..\\..\\..\\..\\Evil!G, 0, 0, 10, 10\n"             /* 8 */
      "gauge01=C:\\Windows\\Evil!G, 0, 0, 10, 10\n"                    /* 9 */
      "gauge02=Clock!Clock, 0, 0\n"                                    /* 10 */
      "[Window01]\nfile=..\\..\\B\\panel\\shared.bmp\n"                /* 12 */
      "[Window02]\nfile=/etc/passwd\nsize_mm=10,10\n";                 /* 14 */
  PanelCheck c = check(source, text);
  // Keyed by line, so a second refusal on one line would overwrite the first: the size below
  // counts refused lines, not diagnostics.
  std::map<int, std::string> refused;
  for (const Diagnostic* d : with_code(c.panel, "path-outside")) {
    EXPECT_EQ(d->severity, Severity::error);
    refused[d->line] = d->message;
  }
  EXPECT_EQ(refused.size(), 4u);
  for (int line : {6, 8, 9, 14}) EXPECT_TRUE(refused.count(line)) << line;
  /* the refusal is the one thing said of each: no bitmap or gauge file said missing as well */
  for (const Diagnostic& d : c.panel.diagnostics)
    EXPECT_TRUE(!refused.count(d.line) || (d.code != "bitmap-unreadable" && d.code != "bitmap-missing" &&
                                           d.code != "gauge-file-missing"))
        << d.line << ": " << d.message;
  // operator[] makes an empty string for a line that was not refused, so a missing refusal fails
  // these searches instead of crashing.
  EXPECT_NE(refused[6].find("climbs out"), std::string::npos) << refused[6];
  EXPECT_NE(refused[9].find("drive"), std::string::npos) << refused[9];
  EXPECT_NE(refused[14].find("absolute"), std::string::npos) << refused[14];
  /* inside the simulator's folder, another aircraft's bitmap is found */
  EXPECT_EQ(c.panel.window(1)->bitmap_path, "Aircraft/B/panel/shared.bmp");
  // [Window01] has no size_mm, so a width of 2 can come only from the bitmap, which shows that it
  // was read as well as resolved.
  EXPECT_EQ(c.panel.window(1)->width, 2);
  EXPECT_EQ(c.panel.window(0)->gauges[0].found, "");
  /* an XML gauge's image name is a name inside its folder only */
  const GaugeLine& clock = c.panel.window(0)->gauges[2];
  // An assertion that ends the test, because the picture is dereferenced next.
  ASSERT_TRUE(clock.picture);
  EXPECT_FALSE(clock.picture->own);
  EXPECT_NE(clock.picture->reason.find("not a file of the gauge's folder"), std::string::npos)
      << clock.picture->reason;
}

// The same three gauges are checked under a budget that covers two and then under the default one,
// so the box for the third comes from the budget and not from its files.
TEST(panel_check, past_the_budget_later_pictures_are_boxes_said_once) {
  MemorySource source;
  for (const char* g : {"Dial", "Knob", "Lamp"}) {
    source.add(std::string("Gauges/") + g + "/" + g + ".xml",
               std::string("<Gauge Name=\"") + g + "\"><Image Name=\"face.bmp\"/></Gauge>");
    source.add(std::string("Gauges/") + g + "/face.bmp", face());
  }
  const std::string text =
      "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=100,100\n"
      "gauge00=Dial!Dial, 0, 0\ngauge01=Knob!Knob, 20, 0\ngauge02=Lamp!Lamp, 40, 0\n";
  // Room for exactly two gauges, each costing its XML, its bitmap and 16 bytes more. Dial stands
  // for all three because their names have four letters each; a name of another length would
  // change the sum.
  const size_t one = 2 * (source.read("Gauges/Dial/Dial.xml", 1000)->size() + face().size() + 16);
  PanelCheck c = check(source, text, one);
  std::vector<bool> own;
  for (const GaugeLine& g : c.panel.window(0)->gauges) own.push_back(g.picture && g.picture->own);
  EXPECT_EQ(own, (std::vector<bool>{true, true, false}));
  EXPECT_NE(c.panel.window(0)->gauges[2].picture->reason.find("one check reads and decodes"),
            std::string::npos)
      << c.panel.window(0)->gauges[2].picture->reason;
  EXPECT_EQ(with_code(c.panel, "read-budget").size(), 1u);
  EXPECT_TRUE(with_code(check(source, text).panel, "read-budget").empty());
}

// Twelve lines name gauges of the one torn cabinet, so a note for each line would give twelve
// where one is expected.
TEST(panel_check, a_cabinet_the_bench_cannot_read_is_one_note_naming_the_cabinet) {
  MemorySource source;
  source.add("Gauges/Torn.cab", "MSCF but nothing of a cabinet after it");
  std::string text = "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=500,500\n";
  // Numbers start at 10 so that each key has two digits, gauge10 to gauge21, without padding.
  for (int i = 0; i < 12; ++i)
    text += "gauge" + std::to_string(10 + i) + "=Torn!G" + std::to_string(i) + ", " + std::to_string(i * 30) +
            ", 0\n";
  PanelCheck c = check(source, text);
  auto notes = with_code(c.panel, "gauge-picture-unreadable");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0]->message.find("the cabinet Gauges/Torn.cab cannot be read"), std::string::npos)
      << notes[0]->message;
  // The message must blame the cabinet itself and not a gauge's XML file supposed to be inside it.
  EXPECT_EQ(notes[0]->message.find(".xml"), std::string::npos) << notes[0]->message;
}

TEST(panel_check, a_picture_past_the_windows_pixels_is_a_box_with_a_note) {
  MemorySource source;
  source.add("Gauges/Dial/Dial.xml", "<Gauge Name=\"Dial\"><Image Name=\"face.bmp\"/></Gauge>");
  source.add("Gauges/Dial/face.bmp", face());
  const std::string text =
      "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=4096,4096\n"
      "gauge00=Dial!Dial, 0, 0, 100, 100\n"
      "gauge01=Morvaltine!Morvaltine, 0, 0, 4096, 4096\n"
      "gauge02=Dial!Dial, 200, 0, 10, 10\n";
  PanelCheck c = check(source, text);
  EXPECT_EQ(pictures_past_pixel_budget(*c.panel.window(0), &c.pictures), (std::vector<int>{5, 7}));
  // The notes must name the same lines as the function above. Filtering on the message keeps out
  // other notes that share the code.
  std::vector<int> lines;
  for (const Diagnostic* d : with_code(c.panel, "gauge-picture-unreadable"))
    if (d->message.find("pixels the bench draws a window with") != std::string::npos)
      lines.push_back(d->line);
  EXPECT_EQ(lines, (std::vector<int>{5, 7}));
  /* drawn, the pictures past the pixels are boxes: no refusal of the whole window */
  WindowView view(*c.panel.window(0), nullptr, &c.pictures);
  EXPECT_EQ(view.width(), 4096);
  /* Morvaltine smaller: the pictures fit */
  PanelCheck fits = check(
      source, text.substr(0, text.find("4096, 4096\n")) + "418, 366\ngauge02=Dial!Dial, 200, 0, 10, 10\n");
  EXPECT_TRUE(pictures_past_pixel_budget(*fits.panel.window(0), &fits.pictures).empty());
}

TEST(panel_check, a_diagnostic_quotes_at_most_about_200_bytes_of_a_name) {
  MemorySource source;
  // 1 << 20 is 1,048,576 bytes, so a diagnostic that quoted the name whole would be far past the
  // bound.
  const std::string name(1 << 20, 'n');
  const std::string text = "[Window Titles]\nWindow00=A\n[Window00]\nfile=" + name +
                           ".bmp\nsize_mm=9,9\n"
                           "gauge00=" +
                           std::string(300000, 'g') + "!G, 0, 0\n";
  PanelCheck c = check(source, text);
  ASSERT_FALSE(c.panel.diagnostics.empty());
  for (const Diagnostic& d : c.panel.diagnostics)
    EXPECT_LE(d.message.size(), kMaxMessageBytes + 40) << d.code;
  // A run of 200 bytes stays whole and one of 201 is cut, with its full length given. In the last
  // case byte 200 is the first half of a two-byte character, so the cut moves back to 199; the run
  // is 199 + 2 + 1 = 202 bytes. The "d" is a literal of its own because a hex escape would take it
  // as another digit.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"short name", "short name"},
      {"x " + std::string(201, 'a') + " y", "x " + std::string(200, 'a') + "... (201 bytes) y"},
      {std::string(200, 'b') + " z", std::string(200, 'b') + " z"},
      /* a UTF-8 character is not cut through */
      {std::string(199, 'c') + "\xc3\xa9" + "d", std::string(199, 'c') + "... (202 bytes)"},
  };
  for (const Case& k : cases) EXPECT_EQ(bounded_message(k.in), k.out);
  // 5,000 bytes of short words: no run reaches 200, so the limit on single names does nothing here
  // and the limit on the whole message must cut. The 40 bytes allowed beyond it leave room for the
  // closing count.
  std::string words;
  for (int i = 0; i < 1000; ++i) words += "word ";
  EXPECT_LE(bounded_message(words).size(), kMaxMessageBytes + 40);
  EXPECT_NE(bounded_message(words).find("bytes more)"), std::string::npos);
}

// The limit itself is still accepted, and an empty string means that the edit is not refused.
TEST(panel_check, an_edit_the_reader_would_refuse_is_refused) {
  EXPECT_EQ(refused_edit(kMaxPanelBytes), "");
  EXPECT_NE(refused_edit(kMaxPanelBytes + 1).find("nothing written"), std::string::npos);
}

TEST(panel_json, each_diagnostic_says_its_window_so_the_page_reads_no_panel_cfg) {
  /* a header the simulator cannot read ends the section before it; CR LF, LF and a lone CR end lines */
  const std::string text =
      "[Window Titles]\r\nWindow00=Main\r\nWindow01=Radio\r\n\r\n[Window00]\r\nsize_mm=640,480\r\n"
      "gauge00=A!B, 0, 0, 10, 10\r\n[Window "
      "02)\r\nx=1\r\n[WINDOW01]\rsize_mm=1\ngauge00=A!B\r\n[Views]\r\nv=1";
  const Panel p = parse_panel(text);
  EXPECT_EQ(line_windows(p), (std::vector<int>{-1, -1, 0, 1, -1, 0, 0, 0, -1, -1, 1, 1, 1, -1, -1}));
  /* in the JSON: the line's window, null for the file's; a fix-it across windows is the file's */
  const std::string gap =
      "[Window Titles]\nWindow00=A\nWindow02=C\n[Window00]\nsize_mm=9,9\nguage00=A!B, 0, "
      "0\n[Window02]\nsize_mm=9,9\n";
  MemorySource source;
  PanelCheck c = check(source, gap);
  const auto j = panel_json(c.panel, "panel.cfg");
  std::map<std::string, nlohmann::ordered_json> window;
  for (const auto& d : j["diagnostics"]) window[d["code"].get<std::string>()] = d["window"];
  // This must end the test on failure: operator[] below would insert a null for a missing code,
  // and the is_null() check would then pass with no diagnostic at all.
  ASSERT_TRUE(window.count("window-gap") && window.count("key-misspelt") &&
              window.count("gauge-number-gap") == 0)
      << j["diagnostics"].dump();
  EXPECT_TRUE(window["window-gap"].is_null()) << "its fix renumbers [Window02] and its title";
  EXPECT_EQ(window["key-misspelt"], 0);
}

// Two lines name the same missing file. The diagnostic is given once for the file, while the list
// of places is kept on both gauges.
TEST(panel_check, a_missing_gauge_file_names_every_place_tried_on_each_of_its_lines) {
  MemorySource source;
  source.add("Gauges/Here.gau", "x");
  PanelCheck c = check(source,
                       "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=99,99\ngauge00=Gone!A, 0, 0, 9, 9\n"
                       "gauge01=Gone!B, 10, 0, 9, 9\ngauge02=Here!C, 20, 0, 9, 9\n");
  // The order is part of the check: the panel's own folder comes before Gauges, and in each the
  // .gau, then the .cab, then a folder of that name.
  const std::vector<std::string> tried = {"Aircraft/A/panel/Gone.gau", "Aircraft/A/panel/Gone.cab",
                                          "Aircraft/A/panel/Gone/",    "Gauges/Gone.gau",
                                          "Gauges/Gone.cab",           "Gauges/Gone/"};
  const auto& gauges = c.panel.window(0)->gauges;
  ASSERT_EQ(gauges.size(), 3u);
  EXPECT_EQ(gauges[0].tried.all(), tried);
  EXPECT_EQ(gauges[1].tried.all(), tried) << "the second line of the file shares the list";
  EXPECT_TRUE(gauges[2].tried.empty()) << "a file found tried nowhere else";
  const auto missing = with_code(c.panel, "gauge-file-missing");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_NE(missing[0]->message.find("tried Aircraft/A/panel/Gone.gau, "), std::string::npos)
      << missing[0]->message;
  const auto j = panel_json(c.panel, "panel.cfg");
  EXPECT_EQ(j["windows"][0]["gauges"][1]["tried"], nlohmann::ordered_json(tried));
}

TEST(panel_json, written_as_it_is_made_it_is_the_same_document_with_the_callers_members_first_and_last) {
  struct Case {
    int gauges; /* past a few thousand the text goes out in pieces */
    const char* before;
    const char* after;
  } cases[] = {
      {1, "", ""},
      {1, "\"alias\":{\"line\":2}", "\"clicks\":[1],\"screen\":{}"},
      {4000, "", ""},
      {4000, "\"alias\":{\"line\":2}", "\"clicks\":[]"},
  };
  for (const Case& c : cases) {
    std::string text = "[Window Titles]\r\nWindow00=Main\r\n[Window00]\r\nsize_mm=640,480\r\n";
    // Numbers repeat after 999 and three missing files are shared among the lines. The panel need
    // not be a good one, since two writings of the same panel are compared.
    for (int g = 0; g < c.gauges; ++g)
      text += "gauge" + std::to_string(g % 1000) + "=Gone" + std::to_string(g % 3) + "!B, 0, 0, 10, 10\r\n";
    MemorySource source;
    PanelCheck checked = check(source, text);
    const std::string whole = panel_json_text(checked.panel, "panel.cfg");
    std::ostringstream out;
    write_panel_json(out, checked.panel, "panel.cfg", "", c.before, c.after);
    const std::string context = std::to_string(c.gauges) + " gauges, " + c.before;
    // With nothing added the two texts must agree byte for byte. With members added there is no
    // whole text to compare with, so the parsed documents are compared instead.
    if (!*c.before && !*c.after) {
      EXPECT_EQ(out.str(), whole) << context;
      continue;
    }
    // Parsing without exceptions turns malformed output into a discarded value, so the failure is
    // reported with its case.
    auto streamed = nlohmann::ordered_json::parse(out.str(), nullptr, false);
    ASSERT_FALSE(streamed.is_discarded()) << context;
    auto first = nlohmann::ordered_json::parse(std::string("{") + c.before + "}");
    auto last = nlohmann::ordered_json::parse(std::string("{") + c.after + "}");
    // ordered_json keeps insertion order and update() appends new keys, so building from first,
    // whole and last makes the dump comparison check the order of members as well as their values.
    nlohmann::ordered_json expected = first;
    expected.update(nlohmann::ordered_json::parse(whole));
    expected.update(last);
    EXPECT_EQ(streamed.dump(), expected.dump()) << context;
    // Each case that gets here has a member in before; first.begin() has no key to give on an
    // empty object.
    EXPECT_EQ(streamed.begin().key(), first.begin().key()) << context;
  }
}

/* A cabinet made with gcab (compressed) of the files given, in a folder of its own. */
std::vector<uint8_t> make_cabinet(const fs::path& dir,
                                  const std::vector<std::pair<std::string, std::string>>& files) {
  // The folder is emptied before and after use, so dir must be one that holds nothing else.
  fs::remove_all(dir);
  fs::create_directories(dir / "in");
  // The cabinet is written one level above the inputs. Files are added in the order given, which
  // decides what a reader must inflate before it reaches a later one.
  std::string command = "cd '" + (dir / "in").string() + "' && gcab -c -z ../out.cab";
  for (const auto& [n, bytes] : files) {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // gcab runs.
    std::ofstream(dir / "in" / n, std::ios::binary) << bytes;
    command += " '" + n + "'";
  }
  // An ASSERT cannot be used in a function that returns a value. If gcab fails, the test is marked
  // failed and goes on with whatever could be read, an empty vector when there is no out.cab.
  EXPECT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
  std::ifstream in(dir / "out.cab", std::ios::binary);
  std::vector<uint8_t> cab{std::istreambuf_iterator<char>(in), {}};
  fs::remove_all(dir);
  return cab;
}

TEST(panel_check, a_cabinet_stops_inflating_at_64_mib_before_a_file_behind_it) {
  if (!cabinets_readable()) GTEST_SKIP() << "no cabinet reader in this build";
  // The process id keeps test runs at the same time from deleting each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("cab_zeros_" + std::to_string(::getpid()));
  const std::string xml = "<Gauge Name=\"Clock\"><Image Name=\"face.bmp\"/></Gauge>";
  auto cab = make_cabinet(
      dir, {{"a_zeros.bin", std::string(size_t(70) << 20, '\0')}, {"Clock.xml", xml}, {"face.bmp", face()}});
  // 70 MiB of zeros pack into less than 4 MiB, so the stop below must come from the inflated size
  // and not from the size of the cabinet.
  ASSERT_LT(cab.size(), size_t(4) << 20);
  auto files = open_cabinet(cab);
  ASSERT_TRUE(files) << files.why();
  // Clock.xml is in the cabinet but behind 70 MiB, past the limit of 64, so the reason must name
  // the limit and not a missing file.
  auto got = (*files)("Clock.xml");
  ASSERT_FALSE(got);
  EXPECT_NE(got.why().find("64 MiB"), std::string::npos) << got.why();
  /* in front of the zeros, the gauge's files are read */
  auto small = make_cabinet(
      dir, {{"Clock.xml", xml}, {"face.bmp", face()}, {"z_zeros.bin", std::string(size_t(70) << 20, '\0')}});
  auto front = open_cabinet(small);
  ASSERT_TRUE(front) << front.why();
  EXPECT_TRUE(xml_gauge_picture(*front, "Clock").own()) << xml_gauge_picture(*front, "Clock").reason;
}

}  // namespace

// Outside the unnamed namespace, yet check() and the names of bench::panelcfg still resolve,
// because its contents are visible to the rest of the file.
TEST(panel_json, a_sheet_s_keys_from_the_file_are_json_keys_in_utf8_and_escaped) {
  /* one key in the Windows code page (0xD8 is \u00D8), one with a quote and a backslash */
  const std::string text =
      "[Window Titles]\r\nWindow00=Main\r\n[Window00]\r\nsize_mm=640,480\r\n"
      "[VCockpit01]\r\nsize_\xD8mm=512,512\r\na\"b\\c=2\r\ntexture=$VC01\r\n";
  MemorySource source;
  PanelCheck c = check(source, text);
  const std::string json = panel_json_text(c.panel, "panel.cfg");
  const auto j = nlohmann::ordered_json::parse(json, nullptr, false);
  // The parser rejects invalid UTF-8, so a raw 0xD8 byte or an unescaped quote in a key would fail
  // here.
  ASSERT_FALSE(j.is_discarded()) << json;
  const auto& settings = j["vcockpits"][0]["settings"];
  // U+00D8 is C3 98 in UTF-8. A key that is absent gives the empty default, so the comparison
  // fails and prints the settings.
  EXPECT_EQ(settings.value("size_\xC3\x98mm", ""), "512,512") << settings.dump();
  EXPECT_EQ(settings.value("a\"b\\c", ""), "2") << settings.dump();
}
