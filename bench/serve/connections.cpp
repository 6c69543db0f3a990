/*
** The connection table: deadlines and the choice of the connections to close.
*/
#include "bench/serve/connections.h"

#include <algorithm>

namespace bench::serve {

// Keeps the connection records and picks which sockets the server should shut, by deadline or by
// longest idleness. A record shut here stays in the list, ignored by later choices and counts,
// until close removes it. Between open and close, begin_request protects a connection from
// eviction and end_request makes it idle again. Ties in idleness go to the earlier record, so a
// newcomer is chosen last.
Connection* ConnectionTable::oldest_idle(const std::string* address) {
  Connection* oldest = nullptr;
  for (Connection& c : all_)
    if (!c.shut && !c.in_request && (address == nullptr || c.address == *address) &&
        (oldest == nullptr || c.idle_since < oldest->idle_since))
      oldest = &c;
  return oldest;
}

// Marking the record is what keeps a descriptor from being handed out twice.
void ConnectionTable::shut(Connection* c, std::vector<int>& to_shut) {
  c->shut = true;
  to_shut.push_back(c->fd);
}

Connection* ConnectionTable::open(int fd, std::string address, Clock::time_point now,
                                  Clock::time_point deadline, std::vector<int>& to_shut) {
  size_t same = 0;
  if (policy_.per_address > 0)
    for (const Connection& c : all_) same += !c.shut && c.address == address ? 1 : 0;
  // address is moved from here, so later code reads added->address; list nodes stay put, so the
  // pointer holds until close.
  Connection* added = &all_.emplace_back(Connection{fd, std::move(address), now, deadline});
  if (policy_.per_address > 0 && same >= policy_.per_address) {
    /* the address's own idle connections make room; the newcomer is idle too, and
       the newest, so it goes only when every other is busy */
    Connection* victim = oldest_idle(&added->address);
    // victim is not null, as the newcomer itself matches.
    shut(victim, to_shut);
    if (victim == added) return added;
  }
  // Guards the unsigned subtraction: limit 100 and headroom 10 evict from the 91st open
  // connection.
  const size_t threshold = policy_.limit > policy_.headroom ? policy_.limit - policy_.headroom : 0;
  if (open_count() > threshold) {
    Connection* victim = oldest_idle(nullptr);
    if (victim != nullptr && victim != added) shut(victim, to_shut);
  }
  return added;
}

void ConnectionTable::close(Connection* c) {
  all_.remove_if([c](const Connection& x) { return &x == c; });
}

void ConnectionTable::begin_request(Connection* c, Clock::time_point deadline) {
  c->in_request = true;
  c->deadline = deadline;
}

void ConnectionTable::end_request(Connection* c, Clock::time_point now, Clock::time_point deadline) {
  c->in_request = false;
  c->idle_since = now;
  c->deadline = deadline;
}

// A deadline equal to now has not passed, and time_point::max() never does.
std::vector<int> ConnectionTable::expired(Clock::time_point now) {
  std::vector<int> out;
  for (Connection& c : all_)
    if (!c.shut && c.deadline < now) shut(&c, out);
  return out;
}

size_t ConnectionTable::open_count() const {
  return static_cast<size_t>(
      std::count_if(all_.begin(), all_.end(), [](const Connection& c) { return !c.shut; }));
}

}  // namespace bench::serve
