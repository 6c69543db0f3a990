/*
** The preview server's pure request checks: Host and Origin, the head's limits and
** framing, the POST bodies as JSON, the rate bound.
*/
#include "bench/serve/request_checks.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "bench/base/strings.h"

namespace bench::serve {

namespace {

using json = nlohmann::json;

Failure<Refusal> refuse(int status, std::string reason) { return {Refusal{status, std::move(reason)}}; }

/* A JSON object of only these keys, or the reason it is not one. Unknown keys are
   refused, so that a misspelt field is not silently ignored. */
PageResult<json> object_of(std::string_view body, std::initializer_list<std::string_view> keys) {
  json j = json::parse(body.begin(), body.end(), nullptr, false);
  if (j.is_discarded()) return refuse(400, "malformed JSON");
  if (!j.is_object()) return refuse(400, "expected a JSON object");
  for (auto it = j.begin(); it != j.end(); ++it)
    if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
      return refuse(400, "unknown field '" + it.key() + "'");
  return j;
}

/* An integer field; a number past int64 is read as the largest, which no check takes. */
PageResult<int64_t> integer_of(const json& j, const char* key) {
  if (!j.contains(key)) return refuse(400, std::string("missing '") + key + "'");
  const json& v = j[key];
  if (!v.is_number_integer()) return refuse(400, std::string("'") + key + "' must be an integer");
  if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)) return int64_t{INT64_MAX};
  return v.get<int64_t>();
}

/* The bound address as it stands in a Host header: IPv6 in brackets. */
std::string host_form(std::string_view bind) {
  if (bind.find(':') != std::string_view::npos) return "[" + std::string(bind) + "]";
  return std::string(bind);
}

/* An IP literal as a Host names it (IPv6 in brackets) in inet_ntop's form, or
   empty: names, zone ids and the shorthand forms inet_aton would take are none. */
std::string canonical_ip(std::string_view name) {
  char text[INET6_ADDRSTRLEN];
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    std::string inner(name.substr(1, name.size() - 2));
    in6_addr a{};
    if (inet_pton(AF_INET6, inner.c_str(), &a) != 1) return "";
    return inet_ntop(AF_INET6, &a, text, sizeof text) ? text : "";
  }
  std::string plain(name);
  in_addr a{};
  if (inet_pton(AF_INET, plain.c_str(), &a) != 1) return "";
  return inet_ntop(AF_INET, &a, text, sizeof text) ? text : "";
}

}  // namespace

Parsed parse_press(std::string_view body) {
  auto j = object_of(body, {"x", "y", "button"});
  if (!j) return fail(j.why());
  auto x = integer_of(*j, "x");
  if (!x) return fail(x.why());
  auto y = integer_of(*j, "y");
  if (!y) return fail(y.why());
  MouseButton button = MouseButton::left;
  if (j->contains("button")) {
    const json& b = (*j)["button"];
    if (b == "left")
      button = MouseButton::left;
    else if (b == "right")
      button = MouseButton::right;
    else
      return refuse(400, "'button' must be \"left\" or \"right\"");
  }
  return check_press(*x, *y, button);
}

Parsed parse_variable(std::string_view body) {
  auto j = object_of(body, {"id", "value"});
  if (!j) return fail(j.why());
  if (!j->contains("id") || !(*j)["id"].is_number_integer()) return refuse(400, "'id' must be an integer");
  const json& idj = (*j)["id"];
  if (!idj.is_number_unsigned()) return refuse(400, "unknown variable " + idj.dump());
  if (!j->contains("value")) return refuse(400, "missing 'value'");
  const json& v = (*j)["value"];
  std::string text;
  if (v.is_string()) {
    text = v.get<std::string>();
  } else if (v.is_number_integer()) {
    text = v.dump();
  } else if (v.is_number_float()) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v.get<double>());
    text = buffer;
  } else {
    return refuse(400, "'value' must be a number or a string");
  }
  return check_variable(idj.get<uint64_t>(), text);
}

Parsed parse_overlay(std::string_view body) {
  auto j = object_of(body, {"on"});
  if (!j) return fail(j.why());
  if (!j->contains("on") || !(*j)["on"].is_boolean()) return refuse(400, "'on' must be true or false");
  return PanelEvent{SetOverlay{(*j)["on"].get<bool>()}};
}

bool is_wildcard(std::string_view bind) { return bind == "0.0.0.0" || bind == "::" || bind.empty(); }

bool host_allowed(std::string_view host, const Binding& binding) {
  std::string_view name = host;
  std::string_view port_text;
  size_t colon = host.rfind(':');
  if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos &&
      (host.front() == '[' || host.find(':') == colon)) {
    name = host.substr(0, colon);
    port_text = host.substr(colon + 1);
    if (port_text.empty()) return false;
  }
  if (name.empty()) return false;
  if (port_text.empty()) {
    if (binding.port != 80) return false;
  } else if (port_text != std::to_string(binding.port)) {
    return false;
  }
  if (equal_nocase(name, "localhost")) return true;
  if (!is_wildcard(binding.bind)) return equal_nocase(name, host_form(binding.bind));
  const std::string ip = canonical_ip(name);
  if (ip.empty()) return false;
  if (ip == "127.0.0.1" || ip == "::1") return true;
  if (!binding.local_addresses) return false;
  const auto& local = *binding.local_addresses;
  return std::find(local.begin(), local.end(), ip) != local.end();
}

bool origin_allowed(const std::optional<std::string_view>& origin, const Binding& binding) {
  if (!origin) return true;
  constexpr std::string_view scheme = "http://";
  if (origin->substr(0, scheme.size()) != scheme) return false;
  std::string_view rest = origin->substr(scheme.size());
  if (rest.find('/') != std::string_view::npos) return false;
  return host_allowed(rest, binding);
}

bool RateLimit::allow(Clock::time_point now) {
  if (last_) {
    double seconds = std::chrono::duration<double>(now - *last_).count();
    if (seconds > 0) tokens_ = std::min(rate_, tokens_ + seconds * rate_);
  }
  last_ = now;
  if (tokens_ < 1.0) return false;
  tokens_ -= 1.0;
  return true;
}

void add_field(Head& head, std::string_view key, const char* value, size_t value_size) {
  ++head.count;
  head.bytes += key.size() + value_size + 4;
  /* the library keeps a name with white space before the colon as its own field,
     which would let "Transfer-Encoding : chunked" pass as no body at all */
  if (key.find_first_of(" \t") != std::string_view::npos) head.malformed = true;
  std::string v;
  if (value != nullptr) {
    if (std::strlen(value) != value_size) head.malformed = true; /* a NUL inside */
    v.assign(value, value_size);
  }
  if (equal_nocase(key, "Host")) head.host.push_back(v);
  if (equal_nocase(key, "Origin")) head.origin.push_back(v);
  if (equal_nocase(key, "Content-Length")) head.content_length.push_back(v);
  if (equal_nocase(key, "Transfer-Encoding")) head.chunked = true;
}

std::optional<Refusal> check_head_size(const Head& head, size_t line_bytes, size_t header_size) {
  const size_t expected = line_bytes + head.bytes + 2; /* the blank line that ends the head */
  if (header_size == 0 || header_size <= expected) return std::nullopt;
  return Refusal{400, "a header field holds a NUL byte or white space around its value"};
}

size_t body_limit(std::string_view url) {
  return url == "/api/scenario" ? kMaxScenarioBodyBytes : kMaxBodyBytes;
}

Refusal too_large(size_t limit) {
  return {413, "request body too large (at most " + std::to_string(limit) + " bytes)"};
}

std::optional<Refusal> check_head(const Head& h, std::string_view url, const Binding& binding) {
  if (h.count > kMaxHeaders || h.bytes > kMaxHeaderBytes)
    return Refusal{431, "request header too large (at most " + std::to_string(kMaxHeaders) + " fields, " +
                            std::to_string(kMaxHeaderBytes / 1024) + " KiB)"};
  if (h.malformed) return Refusal{400, "malformed header field"};
  if (h.host.size() != 1) return Refusal{400, "a request names exactly one Host"};
  if (!host_allowed(h.host[0], binding))
    return Refusal{403, "host not allowed: the preview answers to localhost and its own address only"};
  /* an empty Origin is a foreign one: only a missing header means "not a browser" */
  if (h.origin.size() > 1) return Refusal{400, "more than one Origin"};
  std::optional<std::string_view> origin;
  if (!h.origin.empty()) origin = h.origin[0];
  if (!origin_allowed(origin, binding)) return Refusal{403, "origin not allowed"};
  for (const std::string& v : h.content_length)
    if (v != h.content_length[0]) return Refusal{400, "conflicting Content-Length headers"};
  const size_t limit = body_limit(url);
  if (!h.content_length.empty()) {
    const std::string& v = h.content_length[0];
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec == std::errc::result_out_of_range ||
        (ec == std::errc() && end == v.data() + v.size() && n > limit))
      return too_large(limit);
  }
  /* The library takes an answer only before a body or after its end, so a chunked
     body could not be stopped at the limit: it is refused with the head, unread. */
  if (h.chunked)
    return Refusal{413, "request body too large: a body comes with a Content-Length of at most " +
                            std::to_string(limit) + " bytes"};
  return std::nullopt;
}

std::string scenario_name(const char* asked) {
  if (asked == nullptr) return kScenarioName;
  std::string_view name(asked);
  if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const bool plain = std::none_of(name.begin(), name.end(),
                                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  if (name.empty() || name.size() > 128 || !plain) return kScenarioName;
  return std::string(name);
}

}  // namespace bench::serve
