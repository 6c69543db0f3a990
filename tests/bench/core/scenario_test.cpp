/*
** The scenario parser: what each line becomes, and the first malformed line
** reported with its number.
*/
#include "bench/core/scenario.h"

#include <gtest/gtest.h>

#include "bench/base/error.h"

using bench::BenchError;
using bench::parse_scenario;
using Op = bench::ScenarioCommand::Op;

TEST(scenario, commands_parse_with_their_arguments_and_line_numbers) {
  auto c = parse_scenario(
      "# a comment\n"
      "set 23 118.25\n"
      "frame 3   # trailing comment\n"
      "\n"
      "click 12 22 right hold 4\n"
      "expect text 2 \"118.25 # not a comment\"\n"
      "expect keys 0x10065 0x10344\n"
      "expect hidden 22 yes\n"
      "notify 10\n"
      "dump",
      "s.scn");
  ASSERT_EQ(c.size(), 8u);
  EXPECT_EQ(c[0].op, Op::set);
  EXPECT_EQ(c[0].id, 23u);
  // Variable 23 holds a frequency as decimal digits in hexadecimal places, without the leading 1:
  // 118.25 becomes 0x1825.
  EXPECT_EQ(c[0].value, 0x1825);
  EXPECT_EQ(c[0].line, 2);
  EXPECT_EQ(c[1].op, Op::frame);
  EXPECT_EQ(c[1].count, 3);
  EXPECT_EQ(c[2].op, Op::click);
  EXPECT_EQ(c[2].x, 12);
  EXPECT_EQ(c[2].button, bench::MouseButton::right);
  // The hold length shares the count field with the number of frames of a frame command.
  EXPECT_EQ(c[2].count, 4);
  EXPECT_EQ(c[2].line, 5);
  // A # inside quotes belongs to the text, whereas the one after frame 3 starts a comment.
  EXPECT_EQ(c[3].text, "118.25 # not a comment");
  EXPECT_EQ(c[4].keys, (std::vector<uint32_t>{0x10065, 0x10344}));
  EXPECT_TRUE(c[5].hidden);
  EXPECT_EQ(c[6].id, 10u);
  EXPECT_EQ(c[7].op, Op::dump);
}

// A press without a button name means left. Quotes let a file name hold a space, and the name is
// stored without them.
TEST(scenario, a_live_hold_and_a_golden_picture_parse) {
  auto c =
      parse_scenario("press 20 20\nframe 9\nrelease\npress 1 2 right\nexpect png \"gold en.png\"\n", "s.scn");
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[0].op, Op::press);
  EXPECT_EQ(c[0].x, 20);
  EXPECT_EQ(c[0].button, bench::MouseButton::left);
  EXPECT_EQ(c[2].op, Op::release);
  EXPECT_EQ(c[3].button, bench::MouseButton::right);
  EXPECT_EQ(c[4].op, Op::expect_png);
  EXPECT_EQ(c[4].text, "gold en.png");
}

TEST(scenario, malformed_lines_are_reported_with_file_and_line) {
  struct Case {
    const char* source;
    // Compared as a prefix, so the wording after it may change without touching the table.
    const char* message_start;
  } cases[] = {
      {"frame\nbogus\n", "s.scn:2: unknown command 'bogus'"},
      {"set 23\n", "s.scn:1: set takes"},
      {"set x 1\n", "s.scn:1: 'x' is not a variable"},
      {"set 81 abc\n", "s.scn:1: 'abc' is not a number"},
      {"frame 0\n", "s.scn:1: frame count"},
      {"frame -1\n", "s.scn:1: frame count"},
      {"\n\nclick 1\n", "s.scn:3: click takes"},
      {"click 1 2 left\n", "s.scn:1: unexpected 'left'"},
      {"click 1 2 hold 0\n", "s.scn:1: hold count"},
      {"click 1 2 right right\n", "s.scn:1: right given twice"},
      {"click 1 2 hold 3 hold 4\n", "s.scn:1: hold given twice"},
      {"expect text 2 \"open\n", "s.scn:1: unterminated"},
      {"expect text 0 \"x\"\n", "s.scn:1: expect text needs"},
      {"expect hidden 22 maybe\n", "s.scn:1: expect hidden takes"},
      {"expect colour 1 2\n", "s.scn:1: unknown expectation"},
      {"expect keys 0x1 zz\n", "s.scn:1: 'zz' is not"},
      {"png\n", "s.scn:1: png takes"},
      {"press 1\n", "s.scn:1: press takes a position"},
      {"press 1 x\n", "s.scn:1: press position must be"},
      {"press 1 2 hold 3\n", "s.scn:1: unexpected 'hold' in press"},
      {"press 1 2 right right\n", "s.scn:1: unexpected 'right' in press"},
      {"release 1\n", "s.scn:1: release takes nothing"},
      {"expect png\n", "s.scn:1: expect png takes a file name"},
      {"expect png a.png b.png\n", "s.scn:1: expect png takes a file name"},
      {"dump now\n", "s.scn:1: dump takes"},
      {"set 999 5\n", "s.scn:1: unknown variable 999"},
      {"set 81 1e999\n", "s.scn:1: '1e999' is beyond the range"},
  };
  for (const Case& c : cases) {
    try {
      parse_scenario(c.source, "s.scn");
      // Reached when parsing did not throw. The failure is not fatal, so the remaining cases still
      // run.
      ADD_FAILURE() << "accepted: " << c.source;
    } catch (const BenchError& e) {
      // Malformed input carries exit status 2, the same status the bench program ends with when a
      // scenario has no commands.
      EXPECT_EQ(e.exit_status(), 2);
      EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << e.what();
    }
  }
}

TEST(scenario, a_control_byte_in_a_line_is_an_error_and_shown_escaped) {
  using namespace std::string_literals;
  struct Case {
    // A std::string rather than a char pointer, because the first source holds a zero byte: with
    // the s suffix the literal keeps its full length, where a pointer would end at the a.
    std::string source;
    const char* message;
  } cases[] = {
      {"frame\npng a\0b.png\n"s, "s.scn:2: control byte \\x00 at column 6"},
      {"set 81 1\x1b[31m\n", "s.scn:1: control byte \\x1b at column 9"},
      {"expect text 2 \"a\x07\"\n", "s.scn:1: control byte \\x07 at column 17"},
      {"dump\x7f\n", "s.scn:1: control byte \\x7f at column 5"},
      {"frame\r2\n", "s.scn:1: control byte \\x0d at column 6"},
      {"frame\n\x0c\n", "s.scn:2: control byte \\x0c at column 1"},
  };
  for (const Case& c : cases) {
    try {
      // Columns count from 1 within the line: in "png a" followed by the zero byte, the a is
      // column 5 and the byte column 6. A quoted text gives no shelter, as the \x07 case shows,
      // and a carriage return in the middle of a line is refused.
      parse_scenario(c.source, "s.scn");
      // Printed through printable so that a failing case does not send its raw control bytes to
      // the terminal.
      ADD_FAILURE() << "accepted: " << bench::printable(c.source);
    } catch (const BenchError& e) {
      EXPECT_EQ(e.exit_status(), 2);
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << bench::printable(e.what());
    }
  }
}

// A carriage return directly before the newline is part of the line ending, and a tab separates
// words as a space does. Both would otherwise fall under the control byte rule.
TEST(scenario, crlf_lines_and_tabs_are_text_and_a_file_name_is_shown_escaped) {
  auto c = parse_scenario("frame\t2\r\nexpect text 2\t\"118.25\"\r\n", "s.scn");
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].count, 2);
  EXPECT_EQ(c[1].text, "118.25");
  try {
    // The escape byte is in the file name here, not in the source; the name is accepted, but the
    // message has to show it as \x1b.
    parse_scenario("bogus\n", "a\x1b]0;b.scn");
    ADD_FAILURE();
  } catch (const BenchError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("a\\x1b]0;b.scn:1: unknown command", 0), 0u) << e.what();
  }
}

/* Every whole-number argument at each end of its range and one past it. */
TEST(scenario, whole_numbers_are_accepted_up_to_each_limit_and_refused_one_past_it) {
  // The frame limit follows from its note: 32400 frames in 1800 seconds is 18 a second. Element
  // numbers run from 1 to 1024, while an image number may be 0. A changed limit in the parser
  // needs both rows of its pair changed here.
  struct Case {
    const char* line;
    bool accepted;
  } cases[] = {
      {"frame 1", true},
      {"frame 0", false},
      {"frame 32400", true}, /* half an hour */
      {"frame 32401", false},
      {"click -100000 0", true},
      {"click -100001 0", false},
      {"click 100000 0", true},
      {"click 100001 0", false},
      {"click 0 -100000", true},
      {"click 0 -100001", false},
      {"click 0 100000", true},
      {"click 0 100001", false},
      {"click 0 0 hold 1", true},
      {"click 0 0 hold 0", false},
      {"click 0 0 hold 100000", true},
      {"click 0 0 hold 100001", false},
      {"expect text 1 \"x\"", true},
      {"expect text 0 \"x\"", false},
      {"expect text 1024 \"x\"", true},
      {"expect text 1025 \"x\"", false},
      {"expect image 1 0", true},
      {"expect image 1 -1", false},
      {"expect image 1 1048576", true},
      {"expect image 1 1048577", false},
      {"expect hidden 1024 no", true},
      {"expect hidden 1025 no", false},
  };
  for (const Case& c : cases) {
    // Adds the scenario line to a failure message, as the comparison below would show two booleans
    // alone.
    SCOPED_TRACE(c.line);
    // Stays true unless the parser throws, so one comparison serves the rows to be accepted and
    // those to be refused.
    bool accepted = true;
    try {
      parse_scenario(c.line, "s.scn");
    } catch (const BenchError& e) {
      accepted = false;
      EXPECT_EQ(e.exit_status(), 2);
    }
    EXPECT_EQ(accepted, c.accepted);
  }
}

// The flags are kept in id, and hexadecimal and decimal are equal: 131073 is 0x20001.
TEST(scenario, a_sound_call_expectation_takes_the_file_and_the_flags) {
  auto c = parse_scenario("expect sound_call \"sound\\\\click2.wav\" 0x20001\nexpect sound_call \"a\" 131073",
                          "s.scn");
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].op, Op::expect_sound_call);
  // Inside quotes the parser turns a doubled backslash into one, so a Windows path has to be
  // written with two in a scenario.
  EXPECT_EQ(c[0].text, "sound\\click2.wav");
  EXPECT_EQ(c[0].id, 0x20001u);
  EXPECT_EQ(c[1].id, 0x20001u);
  // In turn: flags missing, a word too many, flags that are no number, and a value one past the 32
  // bits that id can hold.
  for (const char* bad : {"expect sound_call \"a\"", "expect sound_call \"a\" 1 2",
                          "expect sound_call \"a\" x", "expect sound_call \"a\" 0x100000000"}) {
    SCOPED_TRACE(bad);
    // The type alone is checked, not the message.
    EXPECT_THROW(parse_scenario(bad, "s.scn"), BenchError);
  }
}
