/*
** The preview server's answers, built on the library's responses.
*/
#include "bench/serve/responses.h"

namespace bench::serve {

namespace {

// Wraps bodies in libmicrohttpd responses and queues them on a connection. The senders differ in
// what keeps the bytes alive: a copy, a shared reference or storage that outlasts the response.
// All end in this function, which gives up its own reference whether or not queuing worked.
MHD_Result queue(MHD_Connection* connection, int status, MHD_Response* r, const char* type, Headers headers) {
  if (r == nullptr) return MHD_NO;
  MHD_add_response_header(r, "Content-Type", type);
  for (const auto& [name, value] : headers) MHD_add_response_header(r, name, value);
  MHD_Result result = MHD_queue_response(connection, static_cast<unsigned>(status), r);
  MHD_destroy_response(r);
  return result;
}

}  // namespace

// The library copies the bytes before this returns, so body may view a local string.
MHD_Result send(MHD_Connection* connection, int status, std::string_view body, const char* type,
                Headers headers) {
  return queue(
      connection, status,
      MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY),
      type, headers);
}

MHD_Result send_shared(MHD_Connection* connection, int status, std::shared_ptr<const std::string> body,
                       const char* type, Headers headers) {
  if (!body) return MHD_NO;
  /* the response holds a reference of its own, dropped when the library lets it go */
  auto* held = new std::shared_ptr<const std::string>(std::move(body));
  MHD_Response* r = MHD_create_response_from_buffer_with_free_callback_cls(
      (*held)->size(), const_cast<char*>((*held)->data()),
      [](void* cls) { delete static_cast<std::shared_ptr<const std::string>*>(cls); }, held);
  // Without a response no callback will come to free the holder, so it is deleted here.
  if (r == nullptr) {
    delete held;
    return MHD_NO;
  }
  return queue(connection, status, r, type, headers);
}

// The bytes are neither copied nor freed, so they must outlive the response, as a string literal
// does.
MHD_Result send_static(MHD_Connection* connection, int status, std::string_view body, const char* type,
                       Headers headers) {
  return queue(
      connection, status,
      MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_PERSISTENT),
      type, headers);
}

MHD_Result send_text(MHD_Connection* connection, int status, std::string_view reason) {
  return send(connection, status, reason, "text/plain; charset=utf-8", {{"Cache-Control", "no-store"}});
}

}  // namespace bench::serve
