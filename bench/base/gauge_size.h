/*
** The gauge's picture: 418 x 366 pixels, what every folder of the bench draws,
** checks a press against or places on a panel.
*/
#pragma once

namespace bench {

constexpr int kPanelWidth = 418;
constexpr int kPanelHeight = 366;

}  // namespace bench
