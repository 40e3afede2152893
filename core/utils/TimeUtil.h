#pragma once
// Time stamps on the device's local wall clock.
//
// The stamps count from StartDateTime, 1970-01-01 00:00:00.000 with no time
// zone, to the local wall-clock time. No zone conversion happens on either
// side, so a stamp is Unix time plus the device's current offset from UTC
// (UTC+8 adds 28,800 s). Both counts are 64-bit: they do not end in 2038.

#include <chrono>
#include <cstdint>

namespace Velmora::Utils {

class TimeUtil {
 public:
  TimeUtil() = delete;

  // The epoch of the stamps: midnight 1970-01-01 as a zone-less local time.
  static constexpr std::chrono::local_time<std::chrono::milliseconds> StartDateTime{};

  // Milliseconds from StartDateTime to the local time now, rounded to the
  // nearest (ties to even).
  static int64_t GetTimeStamp();
  // The same interval in whole seconds, rounded to the nearest (ties to even).
  // The update check sends it as the "time" of its version query.
  static int64_t GetSecond();

  // The same counts for a given instant, with the UTC offset in force at it.
  static int64_t TimeStampAt(std::chrono::system_clock::time_point instant);
  static int64_t SecondAt(std::chrono::system_clock::time_point instant);

  // The local wall-clock reading of an instant, in the device's time zone.
  static std::chrono::local_time<std::chrono::nanoseconds> LocalTimeAt(
      std::chrono::system_clock::time_point instant);
};

}  // namespace Velmora::Utils
