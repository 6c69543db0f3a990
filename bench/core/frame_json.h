/*
** JSON of a Frame: elements in drawing order, key events and sounds, numbers that
** JSON cannot hold written as "nan", "inf" and "-inf".
*/
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "bench/core/frame.h"

namespace bench {

nlohmann::ordered_json number(double v);
nlohmann::ordered_json to_json(const FrameElement& element);
nlohmann::ordered_json to_json(const Frame& frame);
std::string dump(const nlohmann::ordered_json& j);

}  // namespace bench
