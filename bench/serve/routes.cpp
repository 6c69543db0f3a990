/*
** The preview server's routes and their handlers. Every request has passed the
** head checks (request_checks.h) before its handler runs, and a POST the rate
** bound; a POST that is taken answers 202 "queued" and is applied before the next
** frame, in order; a refusal answers 4xx (503 while stopping) with its reason as
** text/plain.
*/
#include "bench/serve/routes.h"

#include <exception>
#include <string>

#include "bench/core/frame.h"
#include "bench/render/png.h"
#include "bench/serve/responses.h"
#include "bench/serve/server_state.h"
#include "bench/serve/web_files.h"

namespace bench::serve {

namespace {

using Server = ServerState;

/* For the panel view's WebAssembly core (/morvaltine-core.js, its module inside as a
   data: URL): 'wasm-unsafe-eval' lets the page compile it (WebAssembly only, not
   eval()), and connect-src data: lets the core fetch those bytes from its own text,
   as it tries first (a data: URL reaches no server). */
constexpr const char* kPagePolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
    "img-src 'self'; media-src 'self'; connect-src 'self' data:; frame-ancestors 'none'";

MHD_Result web_file(MHD_Connection* connection, std::string_view route) {
  for (const WebFile& file : web_files()) {
    if (file.route != route) continue;
    const std::string type(file.type);
    return send_static(connection, 200, file.bytes, type.c_str(),
                       {{"Cache-Control", "no-store"},
                        {"X-Frame-Options", "DENY"},
                        {"X-Content-Type-Options", "nosniff"},
                        {"Content-Security-Policy", kPagePolicy}});
  }
  return send_text(connection, 404, "not found");
}

/* the page and its script, style sheet and icon, from web/ as built in */
MHD_Result page_file(Server&, MHD_Connection* connection, Request& request) {
  return web_file(connection, request.url);
}

/* browsers ask for /favicon.ico on their own */
MHD_Result favicon(Server&, MHD_Connection* connection, Request&) {
  return web_file(connection, "/favicon.svg");
}

MHD_Result state(Server& server, MHD_Connection* connection, Request&) {
  auto now = server.channel.latest().page;
  if (!now) return send_text(connection, 503, "no state yet");
  return send(connection, 200, full_json(*now), "application/json", {{"Cache-Control", "no-store"}});
}

/* the picture of the latest state, made once per display list; X-Morvaltine-Session
   and X-Morvaltine-Frame name it */
MHD_Result frame_png(Server& server, MHD_Connection* connection, Request&) {
  Published latest = server.channel.latest();
  const std::shared_ptr<const PageState>& now = latest.page;
  const std::shared_ptr<const Renderer>& r = latest.renderer;
  if (!now || !r || now->elements.empty())
    return send_text(connection, 503, now && !now->error.empty() ? now->error : "no frame yet");
  if (!server.pictured || server.pictured->session != now->session ||
      server.pictured->picture != now->picture) {
    try {
      Rgba8Image picture;
      r->render(*now, picture);
      auto bytes = encode_png(picture);
      server.png = std::make_shared<const std::string>(bytes.begin(), bytes.end());
      server.pictured = now;
    } catch (const std::exception& e) {
      return send_text(connection, 500, std::string("the frame cannot be drawn: ") + e.what());
    }
  }
  const std::string picture = std::to_string(now->picture);
  return send_shared(connection, 200, server.png, "image/png",
                     {{"Cache-Control", "no-store"},
                      {"X-Morvaltine-Session", now->session.c_str()},
                      {"X-Morvaltine-Frame", picture.c_str()}});
}

MHD_Result events(Server& server, MHD_Connection* connection, Request& request) {
  return server.stream(connection, request);
}

/* The journal comes from the panel thread: the request waits, suspended, for the
   text it takes between two frames, and is called again with it. */
MHD_Result journal(Server& server, MHD_Connection* connection, Request& request) {
  if (!request.asked) {
    std::lock_guard lock(server.asks_mutex);
    if (server.asks_closing) return send_text(connection, 503, "the server is stopping");
    request.asked = true;
    request.answered = false;
    /* suspended under the lock, so the panel thread resumes it only after this */
    MHD_suspend_connection(connection);
    server.asks.emplace_back(connection, &request);
    server.channel.ask_journal();
    return MHD_YES;
  }
  std::shared_ptr<const std::string> text;
  {
    std::lock_guard lock(server.asks_mutex);
    text.swap(request.journal);
  }
  if (!text) return send_text(connection, 503, kNotLoaded);
  return send_shared(connection, 200, std::move(text), "text/plain; charset=utf-8",
                     {{"Cache-Control", "no-store"},
                      {"Content-Disposition", "attachment; filename=\"morvaltine-session.scn\""}});
}

MHD_Result click(Server& server, MHD_Connection* connection, Request&) {
  return send_shared(connection, 200, server.wav, "audio/wav");
}

MHD_Result queue(Server& server, MHD_Connection* connection, PanelCommand command) {
  if (auto refused = server.channel.send(std::move(command))) return send_refusal(connection, *refused);
  return send_text(connection, 202, "queued");
}

MHD_Result event(Server& server, MHD_Connection* connection, Parsed parsed) {
  if (!parsed) return send_refusal(connection, parsed.why());
  return queue(server, connection, std::move(*parsed));
}

MHD_Result press(Server& s, MHD_Connection* c, Request& r) { return event(s, c, parse_press(r.body)); }
MHD_Result release(Server& s, MHD_Connection* c, Request&) { return queue(s, c, Release{}); }
MHD_Result variable(Server& s, MHD_Connection* c, Request& r) { return event(s, c, parse_variable(r.body)); }
MHD_Result overlay(Server& s, MHD_Connection* c, Request& r) { return event(s, c, parse_overlay(r.body)); }
MHD_Result reset(Server& s, MHD_Connection* c, Request&) { return queue(s, c, Control::reset); }
MHD_Result restart(Server& s, MHD_Connection* c, Request&) { return queue(s, c, Control::restart); }
MHD_Result pause(Server& s, MHD_Connection* c, Request&) { return queue(s, c, Control::pause); }
MHD_Result resume(Server& s, MHD_Connection* c, Request&) { return queue(s, c, Control::resume); }
MHD_Result step(Server& s, MHD_Connection* c, Request&) { return queue(s, c, Control::step); }

MHD_Result scenario(Server& s, MHD_Connection* c, Request& r) {
  std::string name = scenario_name(MHD_lookup_connection_value(c, MHD_GET_ARGUMENT_KIND, "name"));
  auto prepared = prepare_scenario(r.body, name);
  if (!prepared) return send_refusal(c, prepared.why());
  return queue(s, c, LoadScenario{std::move(*prepared), std::move(name)});
}

/* The routes. The state and the changes events are described in serve.h. */
const Route kRoutes[] = {
    /* the page, and each of its files in web/ by its name (web_files(): the page's
       parts are listed once, in index.html, and embedded as they are) */
    {Method::get, "/", page_file},
    {Method::get, "/favicon.ico", favicon},
    /* the whole state, as the first event of a stream */
    {Method::get, "/state.json", state},
    {Method::get, "/frame.png", frame_png},
    /* server-sent events, `id: SESSION-FRAME`: the first event, and the first of a new
       session, the whole state; each later one only what changed (?whole=1: every
       event the whole state) */
    {Method::get, "/events", events},
    /* the journal, text/plain, as an attachment "morvaltine-session.scn" */
    {Method::get, "/api/journal", journal},
    {Method::get, "/sound/click2.wav", click},
    /* {"x": 25, "y": 22, "button": "left"|"right"} */
    {Method::post, "/api/press", press},
    /* (any body) */
    {Method::post, "/api/release", release},
    /* {"id": 617, "value": "121.50"} or a number */
    {Method::post, "/api/variable", variable},
    /* {"on": true} */
    {Method::post, "/api/overlay", overlay},
    /* the gauge killed and unloaded, the module loaded again: defaults, an empty
       journal and log, a new session id; a pause stays, a running scenario stops */
    {Method::post, "/api/reset", reset},
    /* the module loaded again and the session's journal replayed onto it, without the
       input that led a crash (as a --watch reload does): the page's "Restart, keeping
       the session" */
    {Method::post, "/api/restart", restart},
    /* no free frames; presses and changes still apply */
    {Method::post, "/api/pause", pause},
    {Method::post, "/api/resume", resume},
    /* one frame, or one scenario step, of a paused panel; 409 "not paused: ..." otherwise */
    {Method::post, "/api/step", step},
    /* scenario text (at most kMaxScenarioBodyBytes), parsed as `run` parses a file
       named as ?name= says (its file's name; "scenario" without one): 400
       "NAME:LINE: ..." for a malformed line, for png and
       expect png (no file a request names is written or read) and for no command at
       all. It runs on the session as it is, in place of the free frames, as fast as
       a reload's replay (while paused, a Step runs the commands up to and including
       the next frame or click), then the session goes on live. A failed expectation
       is reported and the run goes on; an error stops it. */
    {Method::post, "/api/scenario", scenario},
};

}  // namespace

std::span<const Route> routes() { return kRoutes; }

const Route* find_route(std::string_view path, Method method, const Route** other) {
  static constexpr Route kPageFile{Method::get, "", page_file};
  *other = nullptr;
  for (const Route& r : kRoutes) {
    if (r.path != path) continue;
    if (r.method == method) return &r;
    *other = &r;
  }
  for (const WebFile& file : web_files()) {
    if (file.route != path) continue;
    if (method == Method::get) return &kPageFile;
    *other = &kPageFile;
  }
  return nullptr;
}

}  // namespace bench::serve
