/*
** The preview server's routes: one table of method, path and handler (routes.cpp),
** the only list of them.
*/
#pragma once

#include <microhttpd.h>

#include <span>
#include <string_view>

namespace bench::serve {

struct Request;
struct ServerState;

enum class Method { get, post }; /* HEAD is served as GET, without the body */

struct Route {
  Method method;
  std::string_view path;
  MHD_Result (*handler)(ServerState& server, MHD_Connection* connection, Request& request);
};

std::span<const Route> routes();

/* The route of `path` and `method`; null when there is none, with `other` set to the
   route of the path under the other method, if any (a 405). */
const Route* find_route(std::string_view path, Method method, const Route** other);

}  // namespace bench::serve
