/*
** The bench's one error type: a message for the user and the exit status that goes
** with it (2 for bad input or a module that cannot be used, 1 for a failed expectation).
*/
#pragma once

#include <stdexcept>
#include <string>

namespace bench {

class BenchError : public std::runtime_error {
 public:
  explicit BenchError(const std::string& message, int exit_status = 2)
      : std::runtime_error(message), exit_status_(exit_status) {}
  int exit_status() const { return exit_status_; }

 private:
  int exit_status_;
};

}  // namespace bench
