/*
** The frame source protocol's parent side (bench/core/frame_source.h): a
** GaugeSource over an exchange function that the caller supplies (the pipes to a
** child process, or a direct call in the tests), keeping the child's answers here.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/core/frame_source.h"
#include "bench/core/gauge_source.h"
#include "bench/core/variables.h"

namespace bench {

/* `exchange` sends a request line and returns the reply line (throwing BenchError
   when the child is gone or silent); `hello` is the child's first line. Throws
   BenchError for a failed or foreign hello. */
class RemoteSource : public GaugeSource {
 public:
  using Exchange = std::function<std::string(const std::string& request)>;
  RemoteSource(std::string_view hello, Exchange exchange, VariableStore& variables,
               std::vector<std::string>& log);

  void run_frame() override;
  ClickResult click(int x, int y, MouseButton button, int repeats) override;
  void notify(uint32_t notification) override;
  const Frame& frame() const override { return frame_; }
  std::vector<MouseArea> mouse_areas() const override { return areas_; }
  std::pair<size_t, size_t> trim_record(size_t keep) override;
  std::map<uint32_t, std::vector<uint8_t>> bitmaps() const override { return bitmaps_; }

 private:
  /* Sends the request with every variable changed here since the last one; takes
     the reply in. */
  void send(SourceRequest request, ClickResult* click);

  Exchange exchange_;
  VariableStore& variables_;
  std::vector<std::string>& log_;
  std::map<uint32_t, double> synced_; /* the variables as the child has them */
  Frame frame_;
  std::vector<MouseArea> areas_;
  std::map<uint32_t, std::vector<uint8_t>> bitmaps_;
};

}  // namespace bench
