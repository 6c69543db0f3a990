/*
** The scenario parser.
*/
#include "bench/core/scenario.h"

#include <charconv>
#include <limits>

#include "bench/base/error.h"
#include "bench/core/variables.h"

namespace bench {

namespace {

// The whole word must be the number: from_chars stops at the first character it can't use, so
// "12x" fails on the end test, and "+5" or an overflowing number on the error code. On failure out
// is untouched.
bool parse_int(const std::string& word, int lo, int hi, int& out) {
  int v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

// Returns false only for a quote left open. A quote opens quoted text only at the start of a word:
// ab"c d" gives the two words ab"c and d". A closing quote ends its word even with no blank after
// it.
bool split_words(std::string_view line, std::vector<std::string>& words) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    std::string word;
    if (c == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char q = line[i++];
        if (q == '"') {
          closed = true;
          break;
        }
        // A backslash escapes only a quote or another backslash and otherwise stands for itself:
        // "a\"b" gives a"b, while "snd\x" keeps its backslash.
        if (q == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) q = line[i++];
        word += q;
      }
      if (!closed) return false;
      // Pushed even when empty, so "" counts as a word and an expected text can be empty.
      words.push_back(std::move(word));
      continue;
    }
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
    words.push_back(std::move(word));
  }
  return true;
}

// Takes the source line by line and gives back either all its commands or, at the first line it
// can't accept, a BenchError of status 2 naming the file and line. Each line is checked for
// control bytes, stripped of its comment, split into words and then matched on its first word.
std::vector<ScenarioCommand> parse_scenario(std::string_view source, const std::string& file_name) {
  if (source.size() > kMaxScenarioBytes)
    throw BenchError("scenario " + printable(file_name) + " is larger than " +
                         std::to_string(kMaxScenarioBytes / 1024) + " KiB",
                     2);
  std::vector<ScenarioCommand> commands;
  std::vector<std::string> w;
  int line_number = 0;
  size_t start = 0;
  // start may equal the size: an empty source, or what follows a last newline, is still one empty
  // line. "dump\n" has 5 bytes, so its second pass starts at 5 and gets an empty view.
  while (start <= source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    start = end + 1;
    ++line_number;
    // It throws on every call, and the code below relies on that: *id and *value are reached only
    // when they hold something.
    auto fail = [&](const std::string& why) {
      throw BenchError(printable(file_name) + ":" + std::to_string(line_number) + ": " + why, 2);
    };
    // Taken off before the byte check, which refuses a carriage return anywhere else in the line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1); /* CRLF */
    /* a NUL would cut a file name short, an escape would reach the terminal */
    for (size_t i = 0; i < line.size(); ++i) {
      // Where char is signed, bytes from 0x80 up, as in UTF-8 text, would be negative and count as
      // control bytes without this cast.
      auto b = static_cast<unsigned char>(line[i]);
      if ((b < 0x20 && b != '\t') || b == 0x7f)
        fail("control byte " + printable(line.substr(i, 1)) + " at column " + std::to_string(i + 1) +
             "; a scenario line holds text, spaces and tabs");
    }
    // Finds where a comment starts, passing over a # inside quotes: in expect text 1 "A#1" # note,
    // only the second one cuts the line.
    size_t hash = std::string_view::npos;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
      // Skips the escaped character too, so that \" does not end the quoted text.
      if (line[i] == '\\' && quoted) {
        ++i;
        continue;
      }
      if (line[i] == '"') quoted = !quoted;
      if (line[i] == '#' && !quoted) {
        hash = i;
        break;
      }
    }
    // Cut before the split, so a lone quote inside a comment is not taken for unterminated text.
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    if (!split_words(line, w)) fail("unterminated quoted text");
    // Blank and comment lines make no command but have been counted, so the numbers in messages
    // match the file.
    if (w.empty()) {
      if (end == source.size()) break;
      continue;
    }
    ScenarioCommand c;
    c.line = line_number;
    const std::string& verb = w[0];
    size_t n = w.size();
    if (verb == "set") {
      if (n != 3) fail("set takes a variable and a value: set ID VALUE");
      auto id = parse_id(w[1]);
      if (!id) fail("'" + w[1] + "' is not a variable identifier");
      // The identifier is settled first because the parsing of the value takes it.
      auto value = parse_value(*id, w[2]);
      if (!value) fail(value.why());
      c.op = ScenarioCommand::Op::set;
      c.id = *id;
      c.value = *value;
    } else if (verb == "frame") {
      if (n > 2) fail("frame takes at most a count: frame [COUNT]");
      c.op = ScenarioCommand::Op::frame;
      // Without a count the command keeps the default of ScenarioCommand.
      if (n == 2 && !parse_int(w[1], 1, kScenarioMaxFrames, c.count))
        fail("frame count must be a whole number from 1 to " + std::to_string(kScenarioMaxFrames) +
             " (30 minutes); write a longer wait as several lines");
    } else if (verb == "notify") {
      if (n != 2) fail("notify takes a notification number: notify N");
      auto id = parse_id(w[1]);
      if (!id) fail("'" + w[1] + "' is not a notification number");
      c.op = ScenarioCommand::Op::notify;
      c.id = *id;
    } else if (verb == "click") {
      if (n < 3) fail("click takes a position: click X Y [right] [hold COUNT]");
      c.op = ScenarioCommand::Op::click;
      if (!parse_int(w[1], -100000, 100000, c.x) || !parse_int(w[2], -100000, 100000, c.y))
        fail("click position must be two whole numbers");
      bool right = false, hold = false;
      for (size_t i = 3; i < n; ++i) {
        // Tested before the word is used, so a repeat gets its own message. A hold that ends the
        // line has no count to take and falls to the last branch as unexpected.
        if ((w[i] == "right" && right) || (w[i] == "hold" && hold)) fail(w[i] + " given twice in click");
        if (w[i] == "right") {
          right = true;
          c.button = MouseButton::right;
        } else if (w[i] == "hold" && i + 1 < n) {
          hold = true;
          // The increment consumes the count: in click 10 20 hold 5 right, i goes from 3 to 4 for
          // the 5, and the loop goes on at 5 with right.
          if (!parse_int(w[++i], 1, kScenarioMaxCount, c.count))
            fail("hold count must be a whole number from 1 to " + std::to_string(kScenarioMaxCount));
        } else {
          fail("unexpected '" + w[i] + "' in click; expected right or hold COUNT");
        }
      }
    } else if (verb == "press") {
      if (n < 3) fail("press takes a position: press X Y [right]");
      c.op = ScenarioCommand::Op::press;
      if (!parse_int(w[1], -100000, 100000, c.x) || !parse_int(w[2], -100000, 100000, c.y))
        fail("press position must be two whole numbers");
      for (size_t i = 3; i < n; ++i) {
        // Only the fourth word may be right, so a second right is refused as well.
        if (i != 3 || w[i] != "right") fail("unexpected '" + w[i] + "' in press; expected right");
        c.button = MouseButton::right;
      }
    } else if (verb == "release") {
      if (n != 1) fail("release takes nothing");
      c.op = ScenarioCommand::Op::release;
    } else if (verb == "expect") {
      if (n < 2) fail("expect what? text, image, hidden, keys, sound, sound_call or png");
      const std::string& what = w[1];
      // Shared by text, image and hidden, which check their word count first so that a wrong count
      // shows the usage. Indexes run from 1 to 1024.
      auto index = [&]() {
        if (n < 3 || !parse_int(w[2], 1, 1024, c.index))
          fail("expect " + what + " needs an element index from 1");
      };
      if (what == "text") {
        if (n != 4) fail("expect text INDEX \"TEXT\"");
        index();
        c.op = ScenarioCommand::Op::expect_text;
        c.text = w[3];
      } else if (what == "image") {
        if (n != 4) fail("expect image INDEX K");
        index();
        c.op = ScenarioCommand::Op::expect_image;
        if (!parse_int(w[3], 0, 1 << 20, c.image)) fail("image number must be a whole number from 0");
      } else if (what == "hidden") {
        if (n != 4) fail("expect hidden INDEX yes|no");
        index();
        c.op = ScenarioCommand::Op::expect_hidden;
        if (w[3] != "yes" && w[3] != "no") fail("expect hidden takes yes or no, not '" + w[3] + "'");
        c.hidden = w[3] == "yes";
      } else if (what == "keys") {
        c.op = ScenarioCommand::Op::expect_keys;
        // With no identifiers the list stays empty, which is accepted; otherwise order and repeats
        // are kept as written.
        for (size_t i = 2; i < n; ++i) {
          auto id = parse_id(w[i]);
          if (!id) fail("'" + w[i] + "' is not a key event identifier");
          c.keys.push_back(*id);
        }
      } else if (what == "sound") {
        if (n != 3) fail("expect sound \"FILE\"");
        c.op = ScenarioCommand::Op::expect_sound;
        c.text = w[2];
      } else if (what == "png") {
        if (n != 3) fail("expect png takes a file name: expect png FILE");
        c.op = ScenarioCommand::Op::expect_png;
        c.text = w[2];
      } else if (what == "sound_call") {
        if (n != 4) fail("expect sound_call \"FILE\" FLAGS");
        // The flags go through the identifier parser, so they are written in the same forms as an
        // identifier.
        auto flags = parse_id(w[3]);
        if (!flags) fail("'" + w[3] + "' is not a 32-bit flags value");
        c.op = ScenarioCommand::Op::expect_sound_call;
        c.text = w[2];
        c.id = *flags;
      } else {
        fail("unknown expectation '" + what +
             "'; expected text, image, hidden, keys, sound, sound_call or png");
      }
    } else if (verb == "png") {
      if (n != 2) fail("png takes a file name: png FILE");
      c.op = ScenarioCommand::Op::png;
      c.text = w[1];
    } else if (verb == "dump") {
      if (n != 1) fail("dump takes nothing");
      c.op = ScenarioCommand::Op::dump;
    } else {
      fail("unknown command '" + verb + "'");
    }
    // Reached only by a command whose words all passed, since each refusal above throws.
    commands.push_back(std::move(c));
    if (end == source.size()) break;
  }
  return commands;
}

// Kept apart from the parser, which returns an empty list for a source of blanks and comments; a
// caller that needs at least one command asks here and gets the message, or nullopt.
std::optional<std::string> scenario_without_commands(const std::vector<ScenarioCommand>& commands,
                                                     const std::string& file_name) {
  if (!commands.empty()) return std::nullopt;
  return printable(file_name) + ": no commands";
}

// Reports the first command in file order that names a file, by the line the parser stored in it;
// nullopt means that none does.
std::optional<std::string> scenario_names_a_file(const std::vector<ScenarioCommand>& commands,
                                                 const std::string& file_name) {
  for (const ScenarioCommand& c : commands)
    if (c.op == ScenarioCommand::Op::png || c.op == ScenarioCommand::Op::expect_png)
      return printable(file_name) + ":" + std::to_string(c.line) + ": " +
             (c.op == ScenarioCommand::Op::png ? "png" : "expect png") +
             " names a file, and the page reads and writes no files: run this scenario with "
             "morvaltine-bench run";
  return std::nullopt;
}

}  // namespace bench
