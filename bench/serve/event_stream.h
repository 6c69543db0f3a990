/*
** The preview's event streams (GET /events): server-sent events of the page state,
** the whole state first and then what changed; a keep-alive comment while nothing
** does. At most kMaxEventStreams are open: a stream whose client stopped reading is
** closed, and a new stream when every slot is taken closes the one that has gone
** longest without taking an event, so that a page always gets a slot back.
*/
#pragma once

#include <microhttpd.h>

#include <chrono>
#include <memory>
#include <span>
#include <string>

#include "bench/core/page_state.h"
#include "bench/serve/connections.h"

namespace bench::serve {

struct ServerState;

/* One event stream, across the library's calls for more of it. */
struct Stream {
  ServerState* server = nullptr;
  MHD_Connection* connection = nullptr;
  int fd = -1;
  bool changes = true;                         /* events after the first carry only what changed */
  std::shared_ptr<const PageState> sent_state; /* the state the page has, null before the first */
  std::string pending;
  size_t sent = 0;
  Clock::time_point opened, last_write;
  /* guarded by the server's streams_mutex */
  Clock::time_point last_call; /* the library last asked for more (or resumed it) */
  bool waiting = false;        /* suspended until the next state */
  bool closing = false;        /* to be ended at its next call */
};

/* The event that brings a page holding `sent` (none yet: null) to `now`: the whole
   state first and for a new session, else (with `changes`) only what changed. */
std::string event_text(const PageState* sent, const PageState& now, bool changes);

/* What the slot rules look at of a stream. */
struct StreamSlot {
  Clock::time_point opened, last_call;
  bool waiting = false;
};
/* Given something to send and no call for more since kStreamStallLimit: its client
   has stopped reading. */
bool stream_stalled(const StreamSlot& s, Clock::time_point now);
/* The stream to close for a new one when every slot is taken: a stalled one, the
   longest stalled first, else the oldest. */
size_t stream_to_reclaim(std::span<const StreamSlot> slots, Clock::time_point now);

}  // namespace bench::serve
