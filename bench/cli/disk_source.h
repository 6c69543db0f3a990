/*
** The simulator's folder on disk as a panel check's source: a panel.cfg's folder
** three levels down (SIM\Aircraft\NAME\panel), another folder standing in for its
** Gauges folder where --gauges gives one. Links are followed only while they stay
** inside the folders the source stands for.
*/
#pragma once

#include <string>
#include <vector>

#include "bench/panelcfg/panel_source.h"

namespace bench {

class DiskSource : public panelcfg::PanelSource {
 public:
  /* `root` the simulator's folder; `gauges`, when not empty, the folder that the
     path "Gauges" stands for instead of root's own. */
  explicit DiskSource(std::string root, std::string gauges = "");

  /* The source for the panel.cfg at `cfg` (its folder's folder's folder: the
     simulator's), and the path of the panel.cfg within it. */
  static DiskSource for_panel(const std::string& cfg, const std::string& gauges, std::string& cfg_path);

  Result<std::string> read(const std::string& path, size_t limit) override;
  std::optional<std::vector<panelcfg::FolderEntry>> list(const std::string& path) override;
  bool inside(const std::string& path) override;
  std::string shown(const std::string& path) const override;

  /* The folder that the source's path "Gauges" names: "Gauges" itself, or the
     mounted folder's stand-in. */
  static constexpr const char* kGauges = "Gauges";

 private:
  std::string disk(const std::string& path) const;
  std::string root_, gauges_;
  std::vector<std::string> bounds_; /* canonical folders what is read must stay in */
};

}  // namespace bench
