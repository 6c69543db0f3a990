/*
** A gauge that runs frames, wherever its module runs: what a session asks of it
** (frames, presses, notifications) and what it answers (the current Frame, the
** mouse areas, the bitmaps). A LocalSource runs the module in this process through
** its Host; a child's source forwards the same calls to a module that runs in a
** process of its own (the preview's native module, the shipped .gau in the Windows
** bench under Wine) and keeps the answers here.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/base/error.h"
#include "bench/core/call_record.h"
#include "bench/core/frame.h"
#include "bench/core/mouse.h"
#include "bench/core/x87_mode.h"

namespace bench {

class Session;

/* The module's process ended or was ended: crashed, hung, exited or gone. Nothing
   more can be asked of that source; `what` says how, `crash` holds it as data
   where the host's record of the call was read (kind, signal or status, routine,
   element, phase, frame), `messages` the process's last lines of output. */
class ModuleStopped : public BenchError {
 public:
  ModuleStopped(const std::string& what, std::string messages)
      : BenchError(what, 3), messages_(std::move(messages)) {}
  ModuleStopped(const ModuleCrash& crash, std::string messages)
      : BenchError(crash_text(crash), 3), messages_(std::move(messages)), crash_(crash) {}
  const std::string& messages() const { return messages_; }
  const std::optional<ModuleCrash>& crash() const { return crash_; }

 private:
  std::string messages_;
  std::optional<ModuleCrash> crash_;
};

class GaugeSource {
 public:
  virtual ~GaugeSource() = default;

  /* As Host's calls of the same names; each throws BenchError as the module's side does. */
  virtual void run_frame() = 0;
  virtual ClickResult click(int x, int y, MouseButton button, int repeats) = 0;
  virtual void notify(uint32_t notification) = 0;
  virtual const Frame& frame() const = 0;
  virtual std::vector<MouseArea> mouse_areas() const = 0; /* no function: the call is the source's */
  virtual std::pair<size_t, size_t> trim_record(size_t keep) = 0;
  /* identifier → resource bytes (DIB without file header) */
  virtual std::map<uint32_t, std::vector<uint8_t>> bitmaps() const = 0;
};

/* Opens a session on a module file under an x87 mode (where the module computes on x87).
   Empty: the module in this process. */
using SessionOpener = std::function<std::unique_ptr<Session>(const std::string& module, X87Mode x87)>;

/* The session `open` gives, or one on the module in this process. */
std::unique_ptr<Session> open_session(const SessionOpener& open, const std::string& module, X87Mode x87);

}  // namespace bench
