/*
** Opening a session on its source.
*/
#include "bench/core/session.h"

#include "bench/base/error.h"
#include "bench/core/local_source.h"

namespace bench {

// Opens a gauge in this process or through a SourceMaker, and gives the source the session's own
// variables_ and log to work on. local_ is a second, non-owning pointer to source_, set here only,
// and module() and host() throw without it.
Session::Session(const std::string& module_path, const std::string& gauge_name, X87Mode x87) {
  auto local = std::make_unique<LocalSource>(module_path, gauge_name, x87, variables_, log);
  local_ = local.get();
  source_ = std::move(local);
}

Session::Session(const SourceMaker& make) : source_(make(variables_, log)) {
  if (source_ == nullptr) throw BenchError("no gauge source to open");
}

// Members go in reverse order of declaration, so source_ ends while the variables_ and log it was
// given still exist.
Session::~Session() = default;

ModuleFile& Session::module() {
  if (local_ == nullptr) throw BenchError("this session's module runs in another process");
  return local_->module();
}

Host& Session::host() {
  if (local_ == nullptr) throw BenchError("this session's module runs in another process");
  return local_->host();
}

std::unique_ptr<Session> open_session(const SessionOpener& open, const std::string& module, X87Mode x87) {
  if (open) return open(module, x87);
  return std::make_unique<Session>(module, "Morvaltine", x87);
}

}  // namespace bench
