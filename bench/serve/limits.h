/*
** Every limit of the preview server, each with the reason for its value. The
** server is for one user's browser (and the odd script): anything past these is a
** mistake or an attack, and is refused or closed rather than served slowly.
*/
#pragma once

#include <chrono>
#include <cstddef>

#include "bench/core/scenario.h"

namespace bench::serve {

/* ---- requests ---- */

/* the page's bodies are a few dozen bytes of JSON */
constexpr size_t kMaxBodyBytes = 4096;
/* a scenario as `run` and the static page take it: the journal of a long session
   fits (kJournalLimitBytes), so the page can send back what it saved */
constexpr size_t kMaxScenarioBodyBytes = kMaxScenarioBytes;
/* a browser sends about twenty header fields; more is an attack on the parser */
constexpr size_t kMaxHeaders = 64;
constexpr size_t kMaxHeaderBytes = 16 * 1024;
/* a page posts at most a few presses and changes a frame; a burst of a second of
   clicking passes, a loop does not */
constexpr int kMaxPostsPerSecond = 200;
/* commands waiting for the panel thread: far more than a frame's worth, and a bound
   on the memory a flood can take between two frames */
constexpr size_t kMaxQueuedCommands = 1024;

/* ---- connections ---- */

/* a connection costs a socket and this much memory (its read buffer and parsed head);
   a head past it is answered 431 by the library itself */
constexpr size_t kConnectionMemory = 32 * 1024;
/* 1000 connections of 32 KiB stay inside the preview's memory budget and inside the
   usual 1024 descriptors a process may hold */
constexpr unsigned kConnectionLimit = 1000;
/* Near the limit, connections that have not sent a whole request are closed, oldest
   first, so that a new one (the page's) is taken at once instead of waiting in the
   backlog for a deadline: eviction starts this many below the limit, which leaves
   room for the connections accepted while the closed ones are being torn down. */
constexpr unsigned kEvictionHeadroom = 16;
/* with a wildcard bind, any host on the network may connect: one address holds at
   most this many connections, so one remote client cannot take the rest */
constexpr unsigned kMaxConnectionsPerAddress = 64;
/* a request head must arrive within this of the connection or the last answer, so
   an idle or slow connection is closed after a few seconds */
constexpr auto kHeadDeadline = std::chrono::seconds(4);
/* a request, body and answer, once its head is in */
constexpr auto kRequestDeadline = std::chrono::seconds(10);
/* the library's own inactivity timeout, for a peer that stops reading an answer */
constexpr unsigned kInactivitySeconds = 10;
/* how often deadlines are checked and waiting streams woken for their keep-alive */
constexpr auto kSweepPeriod = std::chrono::milliseconds(250);
/* how often a wildcard-bound server reads the machine's addresses again, so that an
   address that came up later (a DHCP lease) is recognised */
constexpr auto kAddressRefreshPeriod = std::chrono::seconds(5);

/* ---- event streams ---- */

/* a page holds one stream; a few tabs and a script or two fit */
constexpr int kMaxEventStreams = 8;
/* a comment this often keeps proxies and the page's watchdog content */
constexpr auto kStreamKeepAlive = std::chrono::seconds(5);
/* a stream that was given an event and whose socket has taken none of it for this
   long belongs to a client that stopped reading: it is closed, and its slot freed */
constexpr auto kStreamStallLimit = std::chrono::seconds(3);

}  // namespace bench::serve
