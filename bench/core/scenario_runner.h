/*
** The scenario runner: parsed commands executed one at a time on a live session,
** each step's outcome as data. Effects (writing a PNG, comparing with a golden
** picture) go through callbacks the caller supplies; without one, the step fails
** with an error saying the bench cannot do it.
*/
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "bench/core/frame.h"
#include "bench/core/golden_result.h"
#include "bench/core/live_session.h"
#include "bench/core/scenario.h"

namespace bench {

struct ScenarioEffects {
  /* png FILE: the session's current frame into FILE. */
  std::function<void(LiveSession&, const std::string& file)> write_png;
  /* expect png FILE: the current frame against FILE, exactly. */
  std::function<GoldenResult(LiveSession&, const std::string& file)> expect_png;
  bool json = false; /* dump as one line of JSON, else the readable table */
};

struct StepResult {
  enum class Status {
    ok,
    failed, /* an expectation did not hold: expected, actual */
    error,  /* the run cannot go on: message, exit_status */
  };
  Status status = Status::ok;
  int line = 0;
  std::string expected, actual;
  std::string message;
  int exit_status = 0;
  std::vector<std::string> notes; /* for standard error: clicks, the radio model's log */
  std::string output;             /* for standard output: a dump, newline included */
  bool more = false;              /* a `frame` cut short by the step's bound: the same command goes on */
};

class ScenarioRunner {
 public:
  /* `file` names the scenario in messages ("FILE:LINE: ..."). The live session must
     outlive the runner. */
  ScenarioRunner(LiveSession& live, std::vector<ScenarioCommand> commands, std::string file,
                 ScenarioEffects effects);

  bool done() const { return next_ >= commands_.size(); }
  const std::vector<ScenarioCommand>& commands() const { return commands_; }
  size_t position() const { return next_; } /* of the next command */
  const std::string& file() const { return file_; }

  /* Runs the next command, or of a `frame` command at most `max_frames` frames (then
     `more` is set and the next step goes on with the rest of it). An error or
     failure does not advance the runner's reading of the radio model's log; the
     caller decides whether to go on. */
  StepResult step(int max_frames = kScenarioMaxFrames);

 private:
  StepResult run(const ScenarioCommand& c);

  LiveSession& live_;
  std::vector<ScenarioCommand> commands_;
  std::string file_;
  ScenarioEffects effects_;
  size_t next_ = 0;
  int frames_done_ = 0; /* of the `frame` command at next_, run by earlier steps */
  size_t logged_ = 0;
};

/* A readable table of a frame. */
std::string describe_frame(const Frame& frame);

}  // namespace bench
