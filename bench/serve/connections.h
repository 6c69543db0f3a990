/*
** The preview server's connections as plain records: each one's peer address, its
** deadline, and whether a request of it is in progress. The table decides which
** connections to close (past their deadline, or idle ones to make room near the
** connection limit and past a per-address limit); the server shuts their sockets.
** No sockets here.
*/
#pragma once

#include <chrono>
#include <list>
#include <string>
#include <vector>

namespace bench::serve {

using Clock = std::chrono::steady_clock;

struct Connection {
  int fd = -1;
  std::string address;          /* the peer's, in inet_ntop's form */
  Clock::time_point idle_since; /* its opening, or the end of its last request */
  Clock::time_point deadline;
  bool in_request = false; /* a whole head has come in, and its answer is not done */
  bool shut = false;       /* its socket shut by the server; the library closes it next */
};

struct ConnectionPolicy {
  unsigned limit = 0;       /* the library's connection limit */
  unsigned headroom = 0;    /* eviction starts at limit - headroom open connections */
  unsigned per_address = 0; /* 0: none */
};

class ConnectionTable {
 public:
  explicit ConnectionTable(ConnectionPolicy policy) : policy_(policy) {}

  /* A new connection, open until `deadline` for its first head. The sockets to shut
     for it go to `to_shut`: the oldest idle connections of its address past the
     per-address limit and the oldest idle ones of all near the connection limit,
     or its own when its address is at its limit with none idle. */
  Connection* open(int fd, std::string address, Clock::time_point now, Clock::time_point deadline,
                   std::vector<int>& to_shut);
  void close(Connection* c);
  /* its head is in: the request must end by `deadline` */
  static void begin_request(Connection* c, Clock::time_point deadline);
  /* answered: the next head must come by `deadline` */
  static void end_request(Connection* c, Clock::time_point now, Clock::time_point deadline);
  /* the sockets of the connections past their deadline, each given once */
  std::vector<int> expired(Clock::time_point now);
  size_t open_count() const; /* not shut */

 private:
  Connection* oldest_idle(const std::string* address);
  void shut(Connection* c, std::vector<int>& to_shut);

  ConnectionPolicy policy_;
  std::list<Connection> all_;
};

}  // namespace bench::serve
