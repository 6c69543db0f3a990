/*
** Gauge lines moved, removed and duplicated, window keys and titles set, windows
** added: the one line changed (or added, or removed) and every other byte as it was,
** in every encoding and with every line ending.
*/
#include "bench/panelcfg/edit_ops.h"

#include <gtest/gtest.h>

#include <functional>

using namespace bench::panelcfg;

namespace {

/* A panel of one window whose line 5 is `line`, in the endings `eol`. */
std::string one_line(const std::string& line, const char* eol = "\r\n") {
  return std::string("[Window Titles]") + eol + "Window00=Main" + eol + "[Window00]" + eol +
         "size_mm=500,400" + eol + line + eol + "[Views]" + eol;
}

// Writes the byte order mark, then a zero byte after each character (le) or before it. This is
// right for ASCII alone; other characters need their code units written by hand.
std::string utf16(const std::string& ascii, bool le) {
  std::string out = le ? "\xff\xfe" : "\xfe\xff";
  for (char c : ascii) out += le ? std::string{c, '\0'} : std::string{'\0', c};
  return out;
}

}  // namespace

// The edits return a LineChange holding the new line and the whole new text. An empty W or H in
// the box means "not given", which is different from a number: the line then keeps its own, or
// takes a height that follows from the new width.
TEST(move_gauge, changes_only_the_numbers_that_change_and_keeps_the_rest_of_the_line) {
  struct Case {
    const char* before;
    GaugeBox box;
    const char* after;
  } cases[] = {
      {"gauge01=Other!B, 60, 0, 50, 50 // x", {61, 0, {}, {}}, "gauge01=Other!B, 61, 0, 50, 50 // x"},
      {"gauge01 = Other!B,  60,\t0 , 50,50, param // c",
       {1, 2, 3, 4},
       "gauge01 = Other!B,  1,\t2 , 3,4, param // c"},
      /* X, Y alone leave W, H as written */
      {"gauge01=Other!B,+10,20,30,40", {10, 21, {}, {}}, "gauge01=Other!B,+10,21,30,40"},
      /* a size given to a line without one, in the line's own separator */
      {"gauge01=Other!B,10,20", {10, 20, 30, 40}, "gauge01=Other!B,10,20,30,40"},
      {"gauge01=Other!B, 10, 20 // own size",
       {11, 20, 30, 40},
       "gauge01=Other!B, 11, 20, 30, 40 // own size"},
      /* a width alone: the height follows the shape where the line gives one */
      {"gauge01=Morvaltine!Morvaltine, 5, 6, 418, 366",
       {5, 6, 209, {}},
       "gauge01=Morvaltine!Morvaltine, 5, 6, 209, 183"},
      {"gauge01=Other!B, 1, 2, 50, 25", {1, 2, 101, {}}, "gauge01=Other!B, 1, 2, 101, 51"},
      {"gauge01=Other!B, 1, 2, 50", {1, 2, 60, {}}, "gauge01=Other!B, 1, 2, 60"},
      {"gauge01=Other!B, 1, 2", {-4096, 4096, {}, {}}, "gauge01=Other!B, -4096, 4096"},
  };
  for (const Case& c : cases) {
    const Panel p = parse_panel(one_line(c.before));
    // The shape rule in numbers: 418 x 366 at width 209 gives 183, and 50 x 25 at width 101 gives
    // 50.5, rounded up to 51. A line with a width but no height has no shape, so only its width
    // changes. "+10" keeps its plus sign because 10 is already its value.
    LineChange e = move_gauge(p, 5, c.box);
    ASSERT_EQ(e.error, "") << c.before;
    EXPECT_EQ(e.kind, LineChange::Kind::changed);
    EXPECT_EQ(e.line, 5);
    EXPECT_EQ(e.content, c.after);
    EXPECT_EQ(e.text, one_line(c.after)) << c.before;
  }
}

TEST(edit_ops, refuse_what_they_cannot_do_and_change_nothing) {
  const std::string strings = "[Strings]\r\n\"x\"=12\r\n" + one_line("gauge01=Other!B, %x%, 0, 5, 5");
  // Window01 is missing between 00 and 02, and a new window is refused until that gap is gone.
  const std::string gap = "[Window Titles]\r\nWindow00=A\r\nWindow02=C\r\n[Window00]\r\nsize_mm=5,5\r\n";
  const std::string untitled = "[Window Titles]\r\nWindow00=A\r\n[Window00]\r\nsize_mm=5,5\r\n[Window01]\r\n";
  struct Case {
    std::string text;
    std::function<LineChange(const Panel&)> edit;
    const char* says;
  } cases[] = {
      {one_line("gauge01=Other!B, 1, 2"),
       [](const Panel& p) {
         return move_gauge(p, 4, {1, 1, {}, {}});
       },
       "line 4 is not a gauge line of a window"},
      {one_line("gauge01=Other!B"),
       [](const Panel& p) {
         return move_gauge(p, 5, {1, 1, {}, {}});
       },
       "has no File!Gauge, X, Y"},
      {strings,
       [](const Panel& p) {
         return move_gauge(p, 7, {1, 1, {}, {}});
       },
       "come from [Strings]"},
      {one_line("gauge01=Other!B, 1, 2"),
       [](const Panel& p) {
         // An edit that would change nothing is refused, so success means that the text differs.
         return move_gauge(p, 5, {1, 2, {}, {}});
       },
       "has these numbers already"},
      {one_line("gauge01=Other!B, 1, 2"),
       [](const Panel& p) {
         // One past the limit; the table of good moves has -4096 and 4096 themselves.
         return move_gauge(p, 5, {4097, 2, {}, {}});
       },
       "whole numbers from -4096 to 4096"},
      {one_line("gauge01=Other!B, 1, 2"),
       [](const Panel& p) {
         // A width of 0 is a number that was given, unlike {}, and is out of range.
         return move_gauge(p, 5, {1, 2, 0, 5});
       },
       "W and H from 1"},
      {one_line("gauge01=Other!B, 1, 2"), [](const Panel& p) { return remove_gauge(p, 3); },
       "line 3 is not a gauge line"},
      {one_line("gauge01=Other!B, 1, 2"), [](const Panel& p) { return duplicate_gauge(p, 2); },
       "line 2 is not a gauge line"},
      {gap,
       [](const Panel& p) {
         return add_window(p, {"New", 418, 366, false});
       },
       "has no Window01 but has Window02"},
      {untitled,
       [](const Panel& p) {
         return add_window(p, {"New", 418, 366, false});
       },
       "[Window01] (line 5) has no title"},
      {untitled,
       [](const Panel& p) {
         return add_window(p, {"New", 0, 366, false});
       },
       "W and H are whole"},
      {untitled,
       [](const Panel& p) {
         // Blanks alone count as no title.
         return add_window(p, {"  ", 9, 9, false});
       },
       "cannot be empty"},
      {untitled, [](const Panel& p) { return set_window_title(p, 0, "A // B"); }, "starts a comment"},
      {untitled, [](const Panel& p) { return set_window_title(p, 0, "line\nbreak"); }, "without control"},
      {untitled, [](const Panel& p) { return set_window_title(p, 0, "\xce\xa9 radio"); },
       "no place in the Windows code page"},
      {untitled, [](const Panel& p) { return set_window_title(p, 0, "A"); }, "says so already"},
      {untitled, [](const Panel& p) { return set_window_key(p, 2, "visible", "1"); },
       "Window02 has no [Window02]"},
      {untitled, [](const Panel& p) { return set_window_key(p, 0, "visible", "2"); }, "visible takes 0 or 1"},
      {untitled, [](const Panel& p) { return set_window_key(p, 0, "size_mm", "5"); }, "size_mm takes W,H"},
      {untitled, [](const Panel& p) { return set_window_key(p, 0, "size_mm", "5,5"); }, "says so already"},
      {untitled, [](const Panel& p) { return set_window_key(p, 0, "window_size", "0.5,0"); },
       "two fractions"},
      {untitled, [](const Panel& p) { return set_window_key(p, 0, "window_pos", "0.5,x"); }, "two fractions"},
      {untitled, [](const Panel& p) { return set_window_key(p, 0, "file", "a.bmp"); }, "not a window key"},
  };
  for (const Case& c : cases) {
    LineChange e = c.edit(parse_panel(c.text));
    EXPECT_NE(e.error.find(c.says), std::string::npos) << c.says << " / " << e.error;
    // A refused edit carries no text, so the result cannot be mistaken for a new file.
    EXPECT_EQ(e.text, "") << c.says;
  }
}

TEST(edit_ops, a_file_past_the_reader_s_limit_is_not_written) {
  std::string big = one_line("gauge01=Other!B, 1, 2");
  // The 6 stands for the three characters of "// ", the two of the line ending and the one byte
  // left free under 1 MiB.
  big += "// " + std::string((size_t(1) << 20) - big.size() - 6, 'x') + "\r\n";
  ASSERT_EQ(big.size(), (size_t(1) << 20) - 1); /* a byte under what the reader reads */
  const Panel p = parse_panel(big);
  // Changing 1 to 10 adds one byte and makes the file exactly 1 MiB, which is still allowed.
  // Changing it to 100 adds two and goes past the limit.
  EXPECT_EQ(move_gauge(p, 5, {10, 2, {}, {}}).error, "");
  EXPECT_NE(move_gauge(p, 5, {100, 2, {}, {}}).error.find("1 MiB"), std::string::npos);
  EXPECT_NE(duplicate_gauge(p, 5).error.find("1 MiB"), std::string::npos);
  // An edit that shortens the file is allowed at any size near the limit.
  EXPECT_EQ(remove_gauge(p, 5).error, "");
}

TEST(remove_and_duplicate, take_or_copy_one_whole_line) {
  const std::string panel =
      "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=500,400\n"  // 1-4
      "  Gauge02 = Other!A, 1, 2, 3, 4 // first\n"                  // 5
      "gauge07=Other!B, 5, 6\n"                                     // 6
      "// after\n"                                                  // 7
      "[Window01]\ngauge00=Other!C, 0, 0";                          // 8-9, no last ending
  // Edits take the parsed panel as const and return a new text, so every call below starts from
  // the same file and the line numbers do not move between them.
  const Panel p = parse_panel(panel);
  LineChange removed = remove_gauge(p, 5);
  ASSERT_EQ(removed.error, "");
  EXPECT_EQ(removed.kind, LineChange::Kind::removed);
  // The content is the removed line as it was written, with its indent and comment but without its
  // line ending.
  EXPECT_EQ(removed.content, "  Gauge02 = Other!A, 1, 2, 3, 4 // first");
  EXPECT_EQ(removed.text,
            "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=500,400\ngauge07=Other!B, 5, 6\n// after\n"
            "[Window01]\ngauge00=Other!C, 0, 0");
  // The last line has no ending of its own; the one before it keeps its ending, so the file now
  // ends in a newline.
  EXPECT_EQ(
      remove_gauge(p, 9).text,
      "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=500,400\n  Gauge02 = Other!A, 1, 2, 3, 4 // first\n"
      "gauge07=Other!B, 5, 6\n// after\n[Window01]\n");
  /* the copy takes the number --place would, after the window's last gauge line */
  LineChange copy = duplicate_gauge(p, 5);
  ASSERT_EQ(copy.error, "");
  EXPECT_EQ(copy.kind, LineChange::Kind::added);
  EXPECT_EQ(copy.line, 7);
  EXPECT_EQ(copy.content, "  gauge08 = Other!A, 1, 2, 3, 4 // first");
  EXPECT_EQ(
      copy.text,
      "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=500,400\n  Gauge02 = Other!A, 1, 2, 3, 4 // first\n"
      "gauge07=Other!B, 5, 6\n  gauge08 = Other!A, 1, 2, 3, 4 // first\n// after\n[Window01]\n"
      "gauge00=Other!C, 0, 0");
  /* a last line without an ending gets one before the copy, and the copy the file's */
  EXPECT_EQ(duplicate_gauge(p, 9).text, panel + "\ngauge01=Other!C, 0, 0\n");
  // Reads the result back to show that the copy is counted as a gauge of the same window.
  const Panel again = parse_panel(copy.text);
  EXPECT_EQ(again.window(0)->gauges.size(), 3u);
  EXPECT_EQ(again.window(0)->gauges.back().number, 8);
}

TEST(window_keys, change_the_key_where_it_is_or_add_it_after_the_section_s_last_key) {
  const std::string panel =
      "[Window Titles]\r\nWindow00=Main\r\nWindow01=Radio\r\n\r\n"       // 1-4
      "[Window00]\r\nsize_mm = 640, 480 // design\r\nvisible=1\r\n\r\n"  // 5-8
      "[Window01]\r\nWindow_Pos=0.1,0.2\r\ngauge00=Other!A, 0, 0\r\n"    // 9-11
      "// about the views\r\n\r\n[Views]\r\n";                           // 12-14
  const Panel p = parse_panel(panel);
  struct Case {
    int window;
    const char* key;
    const char* value;
    int line;
    LineChange::Kind kind;
    const char* from;
    const char* to;
  } cases[] = {
      {0, "size_mm", "800,600", 6, LineChange::Kind::changed, "size_mm = 640, 480 // design",
       "size_mm = 800,600 // design"},
      {0, "visible", "0", 7, LineChange::Kind::changed, "visible=1\r\n", "visible=0\r\n"},
      {0, "window_pos", " 0.250,0.500 ", 8, LineChange::Kind::added, "visible=1\r\n",
       "visible=1\r\nwindow_pos=0.250,0.500\r\n"},
      {1, "window_pos", "0.5,0.5", 10, LineChange::Kind::changed, "Window_Pos=0.1,0.2", "Window_Pos=0.5,0.5"},
      {1, "window_size", "0.3,0.25", 12, LineChange::Kind::added, "gauge00=Other!A, 0, 0\r\n",
       "gauge00=Other!A, 0, 0\r\nwindow_size=0.3,0.25\r\n"},
  };
  for (const Case& c : cases) {
    LineChange e = set_window_key(p, c.window, c.key, c.value);
    ASSERT_EQ(e.error, "") << c.key;
    EXPECT_EQ(e.kind, c.kind) << c.key;
    EXPECT_EQ(e.line, c.line) << c.key;
    std::string expected = panel;
    // The search for Window01 starts at its bracketed header, so the replacement falls in that
    // section and not in an earlier one.
    const size_t at =
        c.window == 0 ? expected.find(c.from) : expected.find(c.from, expected.find("[Window01]"));
    expected.replace(at, std::string(c.from).size(), c.to);
    EXPECT_EQ(e.text, expected) << c.key;
  }
}

TEST(window_titles, change_in_place_or_add_a_line_in_the_file_s_encoding) {
  const std::string panel = "[Window Titles]\r\nWindow00=Main // left\r\n\r\n[Window00]\r\n[Window01]\r\n";
  const Panel p = parse_panel(panel);
  // The title is given as UTF-8 and stored in the file's own encoding: C3 A9 goes in as the single
  // byte E9.
  EXPECT_EQ(set_window_title(p, 0, "R\xc3\xa9glage").text,
            "[Window Titles]\r\nWindow00=R\xe9glage // left\r\n\r\n[Window00]\r\n[Window01]\r\n");
  LineChange added = set_window_title(p, 1, "Radio");
  EXPECT_EQ(added.kind, LineChange::Kind::added);
  EXPECT_EQ(added.line, 3);
  EXPECT_EQ(added.text,
            "[Window Titles]\r\nWindow00=Main // left\r\nWindow01=Radio\r\n\r\n[Window00]\r\n[Window01]\r\n");
  /* no [Window Titles]: one at the top */
  EXPECT_EQ(set_window_title(parse_panel("[Window00]\nsize_mm=5,5\n"), 0, "A").text,
            "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=5,5\n");
  /* a Unicode file keeps the character as it is */
  const Panel wide = parse_panel(utf16("[Window Titles]\r\nWindow00=Main\r\n[Window00]\r\n", true));
  // The Greek capital omega, U+03A9, which is refused for a code page file above. In UTF-16 with
  // the low byte first it is the bytes A9 03.
  const std::string shown = set_window_title(wide, 0, "\xce\xa9").text;
  // The helper puts a mark before every string it converts, so the second piece drops its first
  // two bytes; a mark belongs at the start of the file only.
  EXPECT_EQ(shown, utf16("[Window Titles]\r\nWindow00=", true) + std::string("\xa9\x03", 2) +
                       utf16("\r\n[Window00]\r\n", true).substr(2));
}

TEST(add_window, titles_it_after_the_last_and_adds_its_section_after_the_last_window) {
  const std::string panel =
      "[Window Titles]\r\nWindow00=Main\r\n\r\n[Window00]\r\nsize_mm=1024,768\r\ngauge00=Other!A, 0, 0\r\n"
      "\r\n[Views]\r\neyepoint=0,0,0\r\n";
  // Sizes are fractions of 1024 x 768 whatever the first window measures: 418 / 1024 = 0.408 and
  // 366 / 768 = 0.477. The position is what is left, 0.592 and 0.523, which sets the window in the
  // bottom right corner; for one larger than the screen it stops at 0. The gauge is shrunk to fit,
  // never enlarged: height 100 scales 418 x 366 to 114 x 100, while 2048 x 800 leaves it at full
  // size.
  struct Case {
    NewWindow add;
    std::vector<std::string> section;
  } cases[] = {
      {{"Radio stack", 418, 366, false},
       {"size_mm=418,366", "window_pos=0.592,0.523", "window_size=0.408,0.477", "visible=1"}},
      {{"Radio", 200, 100, true},
       {"size_mm=200,100", "window_pos=0.805,0.870", "window_size=0.195,0.130", "visible=1",
        "gauge00=Morvaltine!Morvaltine, 0, 0, 114, 100"}},
      {{"Wide", 2048, 800, true},
       {"size_mm=2048,800", "window_pos=0.000,0.000", "window_size=2.000,1.042", "visible=1",
        "gauge00=Morvaltine!Morvaltine, 0, 0, 418, 366"}},
  };
  for (const Case& c : cases) {
    LineChange e = add_window(parse_panel(panel), c.add);
    ASSERT_EQ(e.error, "") << c.add.title;
    EXPECT_EQ(e.window, 1);
    EXPECT_EQ(e.line, 9);
    EXPECT_EQ(e.content, "[Window01]");
    // A blank line is put before the new section, and the one already before [Views] stays after
    // it.
    std::string section = "\r\n[Window01]\r\n";
    for (const std::string& l : c.section) section += l + "\r\n";
    EXPECT_EQ(e.text, "[Window Titles]\r\nWindow00=Main\r\nWindow01=" + c.add.title +
                          "\r\n\r\n[Window00]\r\nsize_mm=1024,768\r\ngauge00=Other!A, 0, 0\r\n" + section +
                          "\r\n[Views]\r\neyepoint=0,0,0\r\n");
    // Parses the result again, because text that looks right is of no use if the reader does not
    // create the window from it.
    const Panel again = parse_panel(e.text);
    ASSERT_NE(again.window(1), nullptr);
    EXPECT_TRUE(again.window(1)->created) << again.window(1)->why;
    EXPECT_EQ(again.window(1)->gauges.size(), c.add.gauge ? 1u : 0u);
  }
  /* a file of no window at all */
  EXPECT_EQ(add_window(parse_panel("// empty"), {"A", 1024, 768, false}).text,
            "[Window Titles]\r\nWindow00=A\r\n// empty\r\n\r\n[Window00]\r\nsize_mm=1024,768\r\n"
            "window_pos=0.000,0.000\r\nwindow_size=1.000,1.000\r\nvisible=1\r\n");
}

TEST(edit_ops, keep_the_encoding_the_mark_and_every_line_ending) {
  /* each edit as the panel it should give, written with any ending */
  auto panel = [](const std::string& eol, const std::string& edit) {
    std::string titles = "[Window Titles]" + eol + "Window00=A" + eol;
    std::string lines = "gauge00=Other!A, 0, 0, 5, 5" + eol + "gauge01=Other!B, 9, 9" + eol;
    std::string keys = "size_mm=500,400" + eol;
    if (edit == "move") lines = "gauge00=Other!A, 7, 0, 5, 5" + eol + "gauge01=Other!B, 9, 9" + eol;
    if (edit == "remove") lines = "gauge01=Other!B, 9, 9" + eol;
    if (edit == "duplicate") lines += "gauge02=Other!A, 0, 0, 5, 5" + eol;
    if (edit == "key") keys = "size_mm=640,480" + eol;
    if (edit == "title" || edit == "window") titles += "Window01=B" + eol;
    if (edit == "window") titles += "Window02=C" + eol;
    // [Window01] has no title at first. That gives the title edit something to add, and is why
    // adding a window has to wait for the titled file further down.
    std::string s = titles + "[Window00]" + eol + keys + lines + "[Window01]" + eol;
    if (edit == "window")
      s += eol + "[Window02]" + eol + "size_mm=10,10" + eol + "window_pos=0.990,0.987" + eol +
           "window_size=0.010,0.013" + eol + "visible=1" + eol;
    return s;
  };
  // The starting file and the expected one go through the same conversion, so comparing the
  // results checks the mark, the width of the characters and the line endings byte by byte.
  struct Encoding {
    const char* name;
    std::function<std::string(const std::string&)> stored;
  } encodings[] = {
      {"code page", [](const std::string& s) { return s; }},
      {"UTF-8 with a mark", [](const std::string& s) { return "\xef\xbb\xbf" + s; }},
      {"UTF-16 LE", [](const std::string& s) { return utf16(s, true); }},
      {"UTF-16 BE", [](const std::string& s) { return utf16(s, false); }},
  };
  struct Edit {
    const char* name;
    std::function<LineChange(const Panel&)> run;
  } edits[] = {
      {"move",
       [](const Panel& p) {
         return move_gauge(p, 5, {7, 0, {}, {}});
       }},
      {"remove", [](const Panel& p) { return remove_gauge(p, 5); }},
      {"duplicate", [](const Panel& p) { return duplicate_gauge(p, 5); }},
      {"key", [](const Panel& p) { return set_window_key(p, 0, "size_mm", "640,480"); }},
      {"title", [](const Panel& p) { return set_window_title(p, 1, "B"); }},
  };
  for (const Encoding& c : encodings)
    for (const char* eol : {"\r\n", "\n", "\r"}) {
      // Parsed once for all five edits: none changes the panel, so each starts from the original
      // file.
      const Panel p = parse_panel(c.stored(panel(eol, "")));
      for (const Edit& e : edits)
        EXPECT_EQ(e.run(p).text, c.stored(panel(eol, e.name))) << c.name << " " << e.name << " "
                                                               << (eol[0] == '\n' ? "LF"
                                                                   : eol[1]       ? "CRLF"
                                                                                  : "CR");
      /* a window added once the untitled section has its title */
      const Panel titled = parse_panel(c.stored(panel(eol, "title")));
      // The "window" form also contains the title Window01=B, because the file it starts from
      // already has it.
      EXPECT_EQ(add_window(titled, {"C", 10, 10, false}).text, c.stored(panel(eol, "window"))) << c.name;
    }
}

TEST(edit_options, parse_the_command_line_s_forms) {
  struct Case {
    const char* text;
    const char* error; /* "" when it parses */
  } moves[] = {
      {"gauge03@0,120,40", ""},           {"gauge03@Window01,-5,6,100", ""},
      {"gauge03@0,1,2,3,4", ""},          {"gauge03@0", "--move takes"},
      {"gauge03@0,1", "--move takes"},    {"gauge03@0,1,2,3,4,5", "--move takes"},
      {"gauge03,0,1,2", "--move takes"},  {"@0,1,2", "--move takes"},
      {"gauge03@64,1,2", "--move takes"}, {"gauge03@0,x,2", "--move takes"},
  };
  // After the "@" comes the window, as a number or as Window01, and then two to four numbers. One
  // or five are refused, and so is window 64.
  for (const Case& c : moves) {
    auto m = parse_gauge_move(c.text);
    // An empty error text starts with its terminating zero, so this asks for success exactly when
    // no error is listed.
    EXPECT_EQ(m.ok(), *c.error == 0) << c.text;
    if (!m.ok()) {
      EXPECT_NE(m.why().find(c.error), std::string::npos) << c.text;
    }
  }
  auto m = parse_gauge_move("gauge03@Window01,-5,6,100");
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->gauge.key, "gauge03");
  EXPECT_EQ(m->gauge.window, 1);
  EXPECT_EQ(m->box.x, -5);
  EXPECT_EQ(m->box.y, 6);
  EXPECT_EQ(m->box.w, 100);
  // A height that was not given stays empty instead of becoming 0, so that move_gauge can work it
  // out from the width.
  EXPECT_EQ(m->box.h, std::nullopt);

  // A local type that hides the panel's own Window inside this test.
  struct Window {
    const char* text;
    const char* title; /* null: refused */
    int w, h;
  } windows[] = {
      {"Radio", "Radio", 418, 366},
      {" Radio stack , 300, 200", "Radio stack", 300, 200},
      {"Radio, left, 30, 20", "Radio, left", 30, 20},
      {"Radio, 300", nullptr, 0, 0},
      {", 30, 20", nullptr, 0, 0},
      {"", nullptr, 0, 0},
  };
  // The last two comma-separated parts are the size and all before them is the title, so "Radio,
  // left" keeps its comma. With no size the window is 418 x 366; a single number is refused, not
  // taken as a width.
  for (const Window& c : windows) {
    auto w = parse_new_window(c.text);
    ASSERT_EQ(w.ok(), c.title != nullptr) << c.text;
    // A refused text has no window to look into.
    if (!w) continue;
    EXPECT_EQ(w->title, c.title);
    EXPECT_EQ(w->w, c.w);
    EXPECT_EQ(w->h, c.h);
  }

  const Panel p = parse_panel(one_line("Gauge03=Other!B, 1, 2"));
  EXPECT_EQ(*gauge_key_line(p, 0, "gauge03"), 5);
  // The key is matched by its number, so neither case nor the leading zero matters.
  EXPECT_EQ(*gauge_key_line(p, 0, "GAUGE3"), 5);
  EXPECT_NE(gauge_key_line(p, 0, "gauge04").why().find("has no gauge04 line"), std::string::npos);
  EXPECT_NE(gauge_key_line(p, 0, "gauge-1").why().find("not a gauge key"), std::string::npos);
  EXPECT_NE(gauge_key_line(p, 0, "size_mm").why().find("not a gauge key"), std::string::npos);
  // A window without a section gets its own message, different from that for a missing gauge.
  EXPECT_NE(gauge_key_line(p, 1, "gauge03").why().find("no [Window01] section"), std::string::npos);
}

TEST(edit_ops, a_width_alone_keeps_the_shape_of_the_gauge_s_own_picture) {
  Panel p = parse_panel(one_line("gauge01=Other!B, 1, 2, 50, 50"));
  // The picture is set by hand, since only text was parsed. The line's own 50 x 50 would make a
  // width of 80 into 80 x 80; the picture's 40 x 20 takes precedence and gives a height of 40.
  p.window(0)->gauges.at(0).picture = PictureInfo{true, 40, 20, "face", ""};
  EXPECT_EQ(move_gauge(p, 5, {1, 2, 80, {}}).content, "gauge01=Other!B, 1, 2, 80, 40");
}

TEST(add_window, two_lines_after_a_last_line_without_an_ending_get_one_ending_between) {
  // The last title has no ending, and the new title and the blank line before the section both go
  // after it. It must get one ending, not one for each, or an extra blank line would appear
  // between the titles.
  EXPECT_EQ(add_window(parse_panel("[Window Titles]\nWindow00=A"), {"B", 10, 10, false}).text,
            "[Window Titles]\nWindow00=A\nWindow01=B\n\n[Window01]\nsize_mm=10,10\nwindow_pos=0.990,0.987\n"
            "window_size=0.010,0.013\nvisible=1\n");
}

/* What an edit adds goes where the reader reads it: the window added is created, and
   so is its title. */
TEST(add_window, reads_back_created_wherever_the_file_s_sections_stand) {
  struct Case {
    const char* name;
    std::string panel;
  } cases[] = {
      {"a [Window Titles header without its ]", "[Window Titles\nWindow01=A\n[Window01]\nsize_mm=10,10\n"},
  };
  for (const Case& c : cases) {
    LineChange e = add_window(parse_panel(c.panel), {"New", 418, 366, true});
    // Asserted first: on a refusal the text is empty and the checks below would only report what
    // follows from that.
    ASSERT_EQ(e.error, "") << c.name;
    const Panel again = parse_panel(e.text);
    // Looks up the window by the number the edit reported, so that number, the line and the title
    // are checked against what the reader finds.
    const Window* w = again.window(e.window);
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_EQ(w->line, e.line) << c.name;
    EXPECT_EQ(w->title, "New") << c.name;
    EXPECT_TRUE(w->created) << c.name << ": " << w->why;
    EXPECT_EQ(w->gauges.size(), 1u) << c.name;
  }
}
