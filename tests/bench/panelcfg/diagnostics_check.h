/*
** The panel tests' check of a panel's diagnostics: each expected one at its line,
** with its severity, its code and a piece of its text, and no others.
*/
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "bench/panelcfg/panel_cfg.h"

namespace panelcfg_test {

struct Expected {
  int line;
  bench::panelcfg::Severity severity;
  std::string_view code;
  const char* text = ""; /* a piece of the message */
};

/* every diagnostic, one a line, for a failure's message */
inline std::string all_diagnostics(const bench::panelcfg::Panel& p) {
  std::string s;
  for (const bench::panelcfg::Diagnostic& d : p.diagnostics) {
    s += std::to_string(d.line) + ": " + bench::panelcfg::severity_name(d.severity) + ": " + d.message +
         " [" + std::string(d.code) + "]\n";
    for (const bench::panelcfg::FixLine& f : d.fix)
      s += "  fix-it: line " + std::to_string(f.line) + ": " + f.text + "\n";
  }
  return s;
}

inline void expect_diagnostics(const bench::panelcfg::Panel& p, std::span<const Expected> expected,
                               const std::string& context = "") {
  const std::string says = all_diagnostics(p);
  for (const Expected& e : expected) {
    bool seen = false;
    for (const bench::panelcfg::Diagnostic& d : p.diagnostics)
      if (d.line == e.line && d.severity == e.severity && d.code == e.code &&
          d.message.find(e.text) != std::string::npos)
        seen = true;
    EXPECT_TRUE(seen) << context << e.line << ": " << e.code << ": " << e.text << "\n" << says;
  }
  EXPECT_EQ(p.diagnostics.size(), expected.size()) << context << says;
}

}  // namespace panelcfg_test
