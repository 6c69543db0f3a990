/*
** Answers of the preview server: a body copied, a body shared by every answer that
** carries it (the journal, the picture, the click), a text/plain refusal.
*/
#pragma once

#include <microhttpd.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "bench/serve/request_checks.h"

namespace bench::serve {

using Headers = std::initializer_list<std::pair<const char*, const char*>>;

MHD_Result send(MHD_Connection* connection, int status, std::string_view body, const char* type,
                Headers headers = {});
/* The body stays alive, unchanged, while any answer is still being sent. */
MHD_Result send_shared(MHD_Connection* connection, int status, std::shared_ptr<const std::string> body,
                       const char* type, Headers headers = {});
/* Bytes that live as long as the program (the embedded page). */
MHD_Result send_static(MHD_Connection* connection, int status, std::string_view body, const char* type,
                       Headers headers = {});
MHD_Result send_text(MHD_Connection* connection, int status, std::string_view reason);
inline MHD_Result send_refusal(MHD_Connection* connection, const Refusal& r) {
  return send_text(connection, r.status, r.reason);
}

}  // namespace bench::serve
