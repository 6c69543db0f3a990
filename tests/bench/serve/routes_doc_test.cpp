/*
** The preview's documented route table against the server's own: every route is
** documented, and every documented route exists, with its method.
*/
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "bench/serve/routes.h"

namespace {

using Entry = std::pair<std::string, std::string>; /* method, path */

std::set<Entry> documented_routes() {
  std::ifstream in(MORVALTINE_SOURCE_DIR "/docs/preview.md");
  std::stringstream text;
  text << in.rdbuf();
  std::set<Entry> out;
  /* rows of the form | `GET /a` | ... or | `POST /a`, `/b` | ... */
  const std::regex row(R"(^\| `(GET|POST) (/[^`]*)`((?:, `/[^`]*`)*) \|)");
  const std::regex more(R"(`(/[^`]*)`)");
  std::string line;
  while (std::getline(text, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, row)) continue;
    const std::string method = m[1];
    out.insert({method, m[2]});
    const std::string rest = m[3];
    for (auto it = std::sregex_iterator(rest.begin(), rest.end(), more); it != std::sregex_iterator(); ++it)
      out.insert({method, (*it)[1]});
  }
  return out;
}

TEST(routes_doc, the_documented_routes_are_the_servers_routes) {
  std::set<Entry> code;
  for (const bench::serve::Route& r : bench::serve::routes())
    code.insert({r.method == bench::serve::Method::get ? "GET" : "POST", std::string(r.path)});
  const std::set<Entry> docs = documented_routes();
  ASSERT_FALSE(docs.empty()) << "no route table found in docs/preview.md";
  for (const Entry& e : code)
    EXPECT_TRUE(docs.count(e)) << e.first << " " << e.second << " is not documented";
  for (const Entry& e : docs)
    EXPECT_TRUE(code.count(e)) << e.first << " " << e.second << " is documented but not served";
}

}  // namespace
