#include "core/utils/TimeUtil.h"

#include <ctime>

namespace Velmora::Utils {

using namespace std::chrono;

local_time<nanoseconds> TimeUtil::LocalTimeAt(system_clock::time_point instant) {
  const auto whole = floor<seconds>(instant);
  const std::time_t unixSeconds = static_cast<std::time_t>(whole.time_since_epoch().count());
  // localtime_r alone keeps the zone it first saw; tzset picks up a change.
  ::tzset();
  std::tm parts{};
  long offset = 0;  // seconds east of UTC; 0 if the zone cannot be read
  if (::localtime_r(&unixSeconds, &parts)) offset = parts.tm_gmtoff;
  return local_time<nanoseconds>(duration_cast<nanoseconds>(instant.time_since_epoch()) +
                                 seconds(offset));
}

int64_t TimeUtil::TimeStampAt(system_clock::time_point instant) {
  // std::chrono::round rounds half to even.
  return round<milliseconds>(LocalTimeAt(instant) - StartDateTime).count();
}

int64_t TimeUtil::SecondAt(system_clock::time_point instant) {
  return round<seconds>(LocalTimeAt(instant) - StartDateTime).count();
}

int64_t TimeUtil::GetTimeStamp() { return TimeStampAt(system_clock::now()); }

int64_t TimeUtil::GetSecond() { return SecondAt(system_clock::now()); }

}  // namespace Velmora::Utils
