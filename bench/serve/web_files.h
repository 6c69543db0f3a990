/*
** The preview page's files (web/), embedded into the bench when it is built so that
** `serve` needs nothing beside the binary.
*/
#pragma once

#include <span>
#include <string_view>

namespace bench::serve {

struct WebFile {
  std::string_view route; /* "/" for the page itself */
  std::string_view type;  /* Content-Type */
  std::string_view bytes;
};

std::span<const WebFile> web_files();

}  // namespace bench::serve
