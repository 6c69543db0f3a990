/*
** The event streams: what each sends next, the slots, and the streams closed for
** a client that stopped reading or to give a new stream a slot.
*/
#include "bench/serve/event_stream.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "bench/serve/limits.h"
#include "bench/serve/responses.h"
#include "bench/serve/server_state.h"

namespace bench::serve {

std::string event_text(const PageState* sent, const PageState& now, bool changes) {
  /* a stream's first event, and the first of a new session, carry everything */
  const bool whole = !changes || sent == nullptr || sent->session != now.session;
  return "id: " + now.session + "-" + std::to_string(now.picture) +
         "\ndata: " + (whole ? full_json(now) : delta_json(*sent, now)) + "\n\n";
}

bool stream_stalled(const StreamSlot& s, Clock::time_point now) {
  return !s.waiting && now - s.last_call > kStreamStallLimit;
}

size_t stream_to_reclaim(std::span<const StreamSlot> slots, Clock::time_point now) {
  size_t pick = 0;
  for (size_t i = 1; i < slots.size(); ++i) {
    const bool stalled = stream_stalled(slots[i], now), pick_stalled = stream_stalled(slots[pick], now);
    if (stalled != pick_stalled) {
      if (stalled) pick = i;
    } else if (stalled ? slots[i].last_call < slots[pick].last_call : slots[i].opened < slots[pick].opened) {
      pick = i;
    }
  }
  return pick;
}

namespace {

/* what the library asks of a stream at a time: a delta fits, a whole state comes in a few */
constexpr size_t kStreamBlockBytes = 4096;

StreamSlot slot_of(const Stream& s) { return {s.opened, s.last_call, s.waiting}; }

}  // namespace

void ServerState::end_stream(Stream& s, std::vector<MHD_Connection*>& resume) {
  s.closing = true;
  /* a stalled stream's socket never becomes writable again: shut it, so that the
     library sees it end; a waiting one is resumed, to end at its next call */
  if (s.fd >= 0) shutdown(s.fd, SHUT_RDWR);
  if (s.waiting) {
    s.waiting = false;
    resume.push_back(s.connection);
  }
}

void ServerState::wake_streams(bool closing) {
  std::vector<MHD_Connection*> woken;
  {
    std::lock_guard lock(streams_mutex);
    if (closing) streams_closing = true;
    const auto now = Clock::now();
    for (Stream* s : streams)
      if (s->waiting) {
        s->waiting = false;
        s->last_call = now;
        woken.push_back(s->connection);
      }
  }
  /* each was suspended, so each is still alive and is resumed exactly once */
  for (MHD_Connection* c : woken) MHD_resume_connection(c);
}

void ServerState::close_stalled_streams(Clock::time_point now) {
  std::vector<MHD_Connection*> resume;
  {
    std::lock_guard lock(streams_mutex);
    for (Stream* s : streams)
      if (!s->closing && stream_stalled(slot_of(*s), now)) end_stream(*s, resume);
  }
  for (MHD_Connection* c : resume) MHD_resume_connection(c);
}

int ServerState::open_streams() {
  std::lock_guard lock(streams_mutex);
  return static_cast<int>(streams.size());
}

ssize_t ServerState::read_stream(Stream& s, char* buffer, size_t max) {
  {
    std::lock_guard lock(streams_mutex);
    s.last_call = Clock::now();
    if (s.closing) return MHD_CONTENT_READER_END_WITH_ERROR;
  }
  while (s.sent == s.pending.size()) {
    s.pending.clear();
    s.sent = 0;
    Published latest = channel.latest();
    if (latest.stopping) return MHD_CONTENT_READER_END_OF_STREAM;
    std::shared_ptr<const PageState> now = std::move(latest.page);
    if (now && now != s.sent_state) {
      s.pending = event_text(s.sent_state.get(), *now, s.changes);
      s.sent_state = std::move(now);
    } else if (Clock::now() - s.last_write >= kStreamKeepAlive) {
      s.pending = ": still here\n\n";
    } else {
      /* nothing new: wait, suspended, for the next frame or the keep-alive sweep; a
         state published since the look above has not woken the waiting yet */
      std::lock_guard wait(streams_mutex);
      if (streams_closing) return MHD_CONTENT_READER_END_OF_STREAM;
      if (s.closing) return MHD_CONTENT_READER_END_WITH_ERROR;
      if (channel.latest().page != s.sent_state) continue;
      MHD_suspend_connection(s.connection);
      s.waiting = true;
      return 0;
    }
  }
  size_t n = std::min(max, s.pending.size() - s.sent);
  std::memcpy(buffer, s.pending.data() + s.sent, n);
  s.sent += n;
  s.last_write = Clock::now();
  return static_cast<ssize_t>(n);
}

MHD_Result ServerState::stream(MHD_Connection* connection, const Request& request) {
  /* a HEAD learns what a GET would get, and takes no slot */
  if (request.head) return send(connection, 200, "", "text/event-stream", {{"Cache-Control", "no-store"}});
  /* ?whole=1: every event the whole state, for a script that wants no folding */
  const char* whole = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "whole");
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  auto* s = new Stream;
  s->server = this;
  s->connection = connection;
  s->fd = info != nullptr ? info->connect_fd : -1;
  s->changes = !(whole != nullptr && std::string_view(whole) == "1");
  s->opened = s->last_write = s->last_call = Clock::now();
  std::vector<MHD_Connection*> resume;
  {
    std::lock_guard lock(streams_mutex);
    if (streams_closing) {
      delete s;
      return send_text(connection, 503, "the server is stopping");
    }
    std::vector<Stream*> open;
    std::vector<StreamSlot> slots;
    for (Stream* o : streams)
      if (!o->closing) {
        open.push_back(o);
        slots.push_back(slot_of(*o));
      }
    if (open.size() >= static_cast<size_t>(kMaxEventStreams))
      end_stream(*open[stream_to_reclaim(slots, s->opened)], resume);
    streams.push_back(s);
  }
  for (MHD_Connection* c : resume) MHD_resume_connection(c);
  MHD_Response* r = MHD_create_response_from_callback(
      MHD_SIZE_UNKNOWN, kStreamBlockBytes,
      [](void* cls, uint64_t, char* buffer, size_t max) -> ssize_t {
        auto* st = static_cast<Stream*>(cls);
        return st->server->read_stream(*st, buffer, max);
      },
      s,
      [](void* cls) {
        auto* st = static_cast<Stream*>(cls);
        {
          std::lock_guard lock(st->server->streams_mutex);
          auto& all = st->server->streams;
          all.erase(std::remove(all.begin(), all.end(), st), all.end());
        }
        delete st;
      });
  if (r == nullptr) {
    std::lock_guard lock(streams_mutex);
    streams.erase(std::remove(streams.begin(), streams.end(), s), streams.end());
    delete s;
    return MHD_NO;
  }
  MHD_add_response_header(r, "Content-Type", "text/event-stream");
  MHD_add_response_header(r, "Cache-Control", "no-store");
  /* a stream lives as long as the page: no deadline; a client that stops reading is
     found by the stall rule */
  set_deadline(connection, Clock::time_point::max());
  MHD_Result result = MHD_queue_response(connection, 200, r);
  MHD_destroy_response(r);
  return result;
}

}  // namespace bench::serve
