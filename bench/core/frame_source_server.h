/*
** The frame source protocol's child side (bench/core/frame_source.h): answers the
** parent's requests on a session of its own, in this process.
*/
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/core/frame_source.h"
#include "bench/core/session.h"

namespace bench {

class FrameSourceServer {
 public:
  explicit FrameSourceServer(Session& session);
  std::string hello();
  /* One reply line for one request line, never a throw: a malformed request or a
     failure of the module's side is a reply with ok false. */
  std::string answer(std::string_view request_line);
  bool quit() const { return quit_; }

 private:
  std::string reply(bool ok, const std::string& error, int status, const ClickResult* click);

  Session& session_;
  std::map<uint32_t, double> sent_; /* the variables as the parent has them */
  std::vector<FrameElement> sent_elements_;
  bool sent_any_ = false;
  bool quit_ = false;
};

}  // namespace bench
