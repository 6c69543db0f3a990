/*
** Small text helpers the bench shares.
*/
#pragma once

#include <cctype>
#include <string_view>

namespace bench {

/* ASCII letters compared without case, as HTTP header names and Windows file names are. */
inline bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace bench
