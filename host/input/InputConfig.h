// The input configuration: named axes, each read from a joystick axis and/or key pairs.
//
//   { "axes": [ { "name": "TKTO_LeftStick_Horizontal", "joystick": 1, "axis": 0,
//                 "deadZone": 0.19, "invert": false, "positive": "d", "negative": "a" } ] }
//
// Joystick axes follow the game-controller layout: 0 left x, 1 left y (down positive),
// 2 right x, 3 right y, 4 left trigger, 5 right trigger, 6 d-pad x, 7 d-pad y (up positive).
#pragma once

#include <string>

#include "host/core/Result.h"

// Replaces the defined axes with those of the file. Errors name the file and line:column.
Result<void> loadInputConfig(const std::string& path);
Result<void> loadInputConfigText(const std::string& text, const std::string& where);
