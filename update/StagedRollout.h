#pragma once
// Staged rollout: a release may go out to a share of devices first. Each
// device has a fixed place in [0, 1) among all devices; a release out to
// share s reaches the devices whose place is below s, so raising the share
// only ever adds devices, and a device never flips back and forth.
//
// The place is a hash of the application identifier and a random id that the
// device draws once and keeps in the preference "zarel.rollout_id" (32 hex
// digits). Nothing about the device itself goes into it. Main thread only.

#include <optional>
#include <string>
#include <string_view>

namespace App {

inline constexpr std::string_view kRolloutIdKey = "zarel.rollout_id";

// This device's place: the first 8 bytes of SHA-256(identifier "\n" id) as a
// fraction of 2^64. Draws and stores the id the first time.
double DeviceRolloutPlace();

// The place that `identifier` and `rolloutId` give (the rule above).
double RolloutPlace(std::string_view identifier, std::string_view rolloutId);

// Why `share` is not a usable rollout share (a number from 0 to 1), or nullopt.
std::optional<std::string> RolloutShareProblem(double share);

}  // namespace App
