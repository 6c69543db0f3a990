/*
** --place as text: the moved or added line, every other byte as it was, and the
** diff --dry-run prints.
*/
#include "bench/panelcfg/edit.h"

#include <gtest/gtest.h>

#include <functional>

using namespace bench::panelcfg;

namespace {

/* CRLF endings, a comment, a Windows-1252 byte and a section after the window */
const std::string kPanel =
    "// r\xe9glage\r\n"                                                  // 1
    "[Window Titles]\r\n"                                                // 2
    "Window00=Main\r\n"                                                  // 3
    "Window01=Radio\r\n"                                                 // 4
    "\r\n"                                                               // 5
    "[Window00]\r\n"                                                     // 6
    "size_mm=1024,768\r\n"                                               // 7
    "gauge00=Other!A, 0, 0, 50, 50\r\n"                                  // 8
    "gauge04=Other!B, 60, 0, 50, 50\r\n"                                 // 9
    "\r\n"                                                               // 10
    "[Window01]\r\n"                                                     // 11
    "size_mm=800,600\r\n"                                                // 12
    "Gauge02 = Morvaltine!Morvaltine,  5, 6, 418, 366, 1 // radios\r\n"  // 13
    "\r\n"                                                               // 14
    "[Views]\r\n"                                                        // 15
    "eyepoint=0,0,0\r\n";                                                // 16

// An invalid placement is recorded as a failure here, because the Edit handed back then carries no
// result and a caller checking only its error might not notice.
Edit place(const std::string& text, const std::string& where) {
  auto placement = parse_placement(where);
  if (!placement) {
    ADD_FAILURE() << where << ": " << placement.why();
    return {};
  }
  return place_morvaltine(parse_panel(text), *placement);
}

// Takes a line counted from 1, hence the minus one. The cut runs from the line's begin to its
// next, so its ending goes too; at() throws when the edit produced fewer lines than expected.
std::string without_line(const std::string& text, int line) {
  Panel p = parse_panel(text);
  const TextLine& l = p.lines.at(static_cast<size_t>(line) - 1);
  return text.substr(0, l.begin) + text.substr(l.next);
}

}  // namespace

TEST(place, adds_a_line_after_the_last_gauge_numbered_past_the_highest) {
  Edit e = place(kPanel, "0,100,200");
  ASSERT_EQ(e.error, "");
  EXPECT_TRUE(e.added);
  EXPECT_EQ(e.line, 10);
  EXPECT_EQ(e.content, "gauge05=Morvaltine!Morvaltine, 100, 200, 418, 366");
  // Taking the added line out must give back the input byte for byte, which covers the CRLF
  // endings and the lone \xe9 in the first comment.
  EXPECT_EQ(without_line(e.text, 10), kPanel);
  Panel again = parse_panel(e.text);
  const GaugeLine& g = again.window(0)->gauges.back();
  EXPECT_TRUE(g.morvaltine);
  EXPECT_EQ(g.x, 100);
  EXPECT_EQ(g.y, 200);
  EXPECT_EQ(g.w, 418);
  EXPECT_EQ(g.h, 366);
  // The added line must parse without a complaint of its own, so the count of diagnostics stays
  // what it was.
  EXPECT_EQ(again.diagnostics.size(), parse_panel(kPanel).diagnostics.size());
}

TEST(place, moves_the_existing_line_keeping_its_key_parameter_comment_and_ending) {
  // Window 01 already holds the gauge, so its line is rewritten instead of a second one being
  // added. A negative x is accepted. 209 is half of 418, so the height becomes half of 366.
  Edit e = place(kPanel, "01,-3,40,209");
  ASSERT_EQ(e.error, "");
  EXPECT_FALSE(e.added);
  EXPECT_EQ(e.line, 13);
  /* a width alone keeps the aspect: 209 wide, 183 high */
  EXPECT_EQ(e.content, "Gauge02 = Morvaltine!Morvaltine, -3, 40, 209, 183, 1 // radios");
  std::string expected = kPanel;
  const std::string old_line = "Gauge02 = Morvaltine!Morvaltine,  5, 6, 418, 366, 1 // radios";
  // Only the content is swapped, not the CRLF after it, so the comparison below also shows that
  // the ending survived.
  expected.replace(expected.find(old_line), old_line.size(), e.content);
  EXPECT_EQ(e.text, expected);
  const Panel again = parse_panel(e.text);
  const GaugeLine& g = again.window(1)->gauges.at(0);
  EXPECT_EQ(g.x, -3);
  EXPECT_EQ(g.w, 209);
  EXPECT_EQ(g.h, 183);
  EXPECT_EQ(g.parameter, "1");
}

TEST(place, an_empty_window_and_a_file_without_a_last_ending) {
  // The text stops right after 400. An ending has to be supplied before the new line, or the two
  // would run together, and the new line gets one as well.
  const std::string lf = "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=500,400";
  Edit e = place(lf, "0,1,2,300,250");
  ASSERT_EQ(e.error, "");
  EXPECT_EQ(e.text, lf + "\ngauge00=Morvaltine!Morvaltine, 1, 2, 300, 250\n");
  // With no line under the header to follow, the new one goes directly below [Window00], before
  // the blank line and not into [Other].
  const std::string header_only = "[Window Titles]\nWindow00=A\n[Window00]\n\n[Other]\nk=v\n";
  EXPECT_EQ(place(header_only, "0,0,0").text,
            "[Window Titles]\nWindow00=A\n[Window00]\ngauge00=Morvaltine!Morvaltine, 0, 0, 418, "
            "366\n\n[Other]\nk=v\n");
}

TEST(place, refuses_a_window_without_a_section_and_writes_into_one_never_created) {
  EXPECT_NE(place(kPanel, "2,0,0").error.find("Window02 has no [Window02] section"), std::string::npos);
  // Window01 has a title here but no section, and the title alone is not enough to place a gauge.
  const std::string untitled = "[Window Titles]\nWindow00=A\nWindow01=B\n[Window00]\nsize_mm=1,1\n";
  EXPECT_NE(place(untitled, "1,0,0").error.find("Window01 has no [Window01] section"), std::string::npos);
  /* a section with no title: written (the builder may add the title next) */
  const std::string no_title =
      "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=1,1\n[Window01]\nsize_mm=5,5\n";
  Edit e = place(no_title, "1,0,0");
  EXPECT_EQ(e.error, "");
  EXPECT_EQ(e.text, no_title + "gauge00=Morvaltine!Morvaltine, 0, 0, 418, 366\n");
  // In turn: nothing, too few and too many fields, a window past 63, a letter for a number, a zero
  // width, a negative height, then positions and a width out of range. The -2147483648 entries are
  // the lowest 32-bit int, which has no positive counterpart.
  for (const char* bad : {"", "0,1", "0,1,2,3,4,5", "64,0,0", "0,x,0", "0,0,0,0", "0,0,0,10,-1", "0,99999,0",
                          "0,-2147483648,0", "0,0,-2147483648", "0,-4097,0", "0,0,0,4097"}) {
    auto placement = parse_placement(bad);
    ASSERT_FALSE(placement) << bad;
    EXPECT_NE(placement.why(), "") << bad;
  }
  // The limits themselves are accepted, while -4097 and 4097 are refused above.
  EXPECT_TRUE(parse_placement("0,-4096,4096,4096"));
}

TEST(place, numbers_a_new_line_past_every_gauge_key_of_the_window) {
  const std::string head = "[Window Titles]\nWindow00=A\n[Window00]\nsize_mm=500,400\n";
  struct Case {
    const char* name;
    std::string gauges; /* the window's lines after size_mm */
    std::string added;  /* the key of the new line, or "" for an error */
    int line;
  } cases[] = {
      {"past the highest, not the last", "gauge05=Other!A,0,0,5,5\ngauge02=Other!B,0,0,5,5\n", "gauge06", 7},
      {"counting a line reported wrong", "gauge00=Other!A,0,0,5,5\ngauge01=Other.Clock, 0, 0\n", "gauge02",
       7},
      {"counting a duplicate and a line without a position",
       "gauge00=Other!A,0,0,5,5\ngauge03=Other!A, //x\ngauge00=Other!B,0,0,5,5\n", "gauge04", 8},
      {"after the last gauge line, not the last key", "gauge00=Other!A,0,0,5,5\nvisible=1\n", "gauge01", 6},
      {"after gauge998, gauge999: the last the simulator reads", "gauge998=Other!A,0,0,5,5\n", "gauge999", 6},
      {"past gauge999, the lowest free number", "gauge000=Other!A,0,0,5,5\ngauge999=Other!B,0,0,5,5\n",
       "gauge01", 7},
  };
  for (const Case& c : cases) {
    // In the last case gauge000 counts as number 0 and 999 is taken, so the search from the bottom
    // finds 1 free and writes gauge01.
    Edit e = place(head + c.gauges, "0,1,2");
    ASSERT_EQ(e.error, "") << c.name;
    EXPECT_EQ(e.line, c.line) << c.name;
    EXPECT_EQ(e.content, c.added + "=Morvaltine!Morvaltine, 1, 2, 418, 366") << c.name;
  }
  /* Window63 is the last window */
  const std::string last = "[Window Titles]\nWindow63=Z\n[Window63]\nsize_mm=500,400\n";
  EXPECT_EQ(place(last, "63,1,2").error, "");
  std::string full = head;
  // Single digits are written without padding, so gauge0 has to count as the same number as
  // gauge00; otherwise gauge00 would look free and no error would come.
  for (int n = 0; n <= 999; ++n) full += "gauge" + std::to_string(n) + "=Other!A,0,0,5,5\n";
  Edit none = place(full, "0,1,2");
  EXPECT_NE(none.error.find("every number from gauge00 to gauge999"), std::string::npos) << none.error;
  EXPECT_EQ(none.text, "");
}

/* --place and --fix over every encoding and line ending: the bytes expected,
   written out, not read back through the parser. */
TEST(place, edits_keep_the_encoding_the_mark_and_every_line_ending) {
  auto panel = [](const char* eol, bool fixed, bool placed) {
    std::string s = std::string("[Window Titles]") + eol + "Window00=A" + eol +
                    (fixed ? "Window01=B" : "Window02=B") + eol + "[Window00]" + eol + "size_mm=500,400" +
                    eol + (fixed ? "gauge00=Other!A, 0, 0, 5, 5" : "guage00=Other!A, 0, 0, 5, 5") + eol;
    // The new key is gauge00 although guage00 stands above it: a misspelt key takes up no number,
    // but the new line still goes below it.
    if (placed) s += std::string("gauge00=Morvaltine!Morvaltine, 1, 2, 418, 366") + eol;
    return s + (fixed ? "[Window01]" : "[Window02]") + eol + "size_mm=9,9" + eol;
  };
  auto utf16 = [](const std::string& ascii, bool le) {
    std::string out = le ? "\xff\xfe" : "\xfe\xff";
    // The braces list two characters, a byte pair for each ASCII character; parentheses would mean
    // a repeat count instead.
    for (char c : ascii) out += le ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
  };
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> stored;
  } encodings[] = {
      {"code page", [](const std::string& s) { return s; }},
      {"UTF-8 with a mark", [](const std::string& s) { return "\xef\xbb\xbf" + s; }},
      {"UTF-16 LE", [&](const std::string& s) { return utf16(s, true); }},
      {"UTF-16 BE", [&](const std::string& s) { return utf16(s, false); }},
  };
  for (const Case& c : encodings)
    for (const char* eol : {"\r\n", "\n", "\r"}) {
      const std::string before = c.stored(panel(eol, false, false));
      const Panel p = parse_panel(before);
      Fixes fixes = apply_fixes(p, {});
      // Two fixes change three lines, since closing the gap renames both the title key and its
      // section header.
      EXPECT_EQ(fixes.applied, 2u) << c.name;
      EXPECT_EQ(fixes.text, c.stored(panel(eol, true, false)))
          << c.name << " " << (eol[0] == '\n' ? "LF" : "CR");
      // Works from the same unfixed parse, so the expected text still has both faults.
      Edit e = place_morvaltine(p, {0, 1, 2, std::nullopt, std::nullopt});
      EXPECT_EQ(e.text, c.stored(panel(eol, false, true))) << c.name;
      /* only the fix-its of the codes chosen */
      Fixes some = apply_fixes(p, {"key-misspelt"});
      EXPECT_EQ(some.applied, 1u) << c.name;
      EXPECT_EQ(apply_fixes(p, {}, 6).applied, 1u) << c.name; /* the misspelt key's line only */
      EXPECT_EQ(apply_fixes(p, {"window-gap"}, 6).applied, 0u) << c.name;
    }
  /* a last line ended by a lone CR gets the new line after it, not glued on */
  EXPECT_EQ(place("[Window Titles]\rWindow00=A\r[Window00]\rsize_mm=5,5\r", "0,0,0").text,
            "[Window Titles]\rWindow00=A\r[Window00]\rsize_mm=5,5\rgauge00=Morvaltine!Morvaltine, 0, 0, 418, "
            "366\r");
  /* mixed endings: the new line takes the ending of the line it follows */
  EXPECT_EQ(
      place("[Window Titles]\r\nWindow00=A\r\n[Window00]\nsize_mm=5,5\n[X]\r\n", "0,0,0").text,
      "[Window Titles]\r\nWindow00=A\r\n[Window00]\nsize_mm=5,5\ngauge00=Morvaltine!Morvaltine, 0, 0, 418, "
      "366\n[X]\r\n");
}

TEST(place, dry_run_diff) {
  Edit e = place(kPanel, "0,100,200");
  EXPECT_EQ(unified_diff(kPanel, e.text, "panel.cfg"),
            "--- panel.cfg\n"
            "+++ panel.cfg\n"
            "@@ -7,6 +7,7 @@\n"
            " size_mm=1024,768\\r\n"
            " gauge00=Other!A, 0, 0, 50, 50\\r\n"
            " gauge04=Other!B, 60, 0, 50, 50\\r\n"
            "+gauge05=Morvaltine!Morvaltine, 100, 200, 418, 366\\r\n"
            " \\r\n"
            " [Window01]\\r\n"
            " size_mm=800,600\\r\n");
  EXPECT_EQ(unified_diff(kPanel, kPanel, "panel.cfg"), "");
  EXPECT_EQ(unified_diff("a\nb\n", "a\nc\n", "x"), "--- x\n+++ x\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n");
  /* lines changed in place far apart: a hunk each, as UTF-8 */
  std::string a, b;
  for (int i = 0; i < 20; ++i) {
    a += "l" + std::to_string(i) + "\n";
    b += (i == 2 ? "L2\xe9" : i == 15 ? "L15" : "l" + std::to_string(i)) + "\n";
  }
  EXPECT_EQ(unified_diff(a, b, "x"),
            "--- x\n+++ x\n@@ -1,6 +1,6 @@\n l0\n l1\n-l2\n+L2\xc3\xa9\n l3\n l4\n l5\n"
            "@@ -13,7 +13,7 @@\n l12\n l13\n l14\n-l15\n+L15\n l16\n l17\n l18\n");
}
