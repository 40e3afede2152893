/*
 * Checks time stamps that count milliseconds or seconds from 1970 on the local clock, which is
 * Unix time plus the zone's UTC offset. A test picks a zone with UseZone, then compares the stamps
 * of fixed instants, or of the present, with values worked out from UTC. The zone lives in the
 * process environment, so the fixture saves it first and puts it back at the end.
 */
#include "core/utils/TimeUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace Velmora::Utils {
namespace {

using namespace std::chrono;

// Runs each test in a chosen time zone and restores the process's zone after.
class TimeUtilTest : public testing::Test {
 protected:
  void SetUp() override {
    // Copies the text, since a later setenv may overwrite what getenv points to. If TZ is unset,
    // `saved` stays empty and TearDown removes the variable again.
    if (const char* zone = std::getenv("TZ")) saved = zone;
  }
  void TearDown() override {
    if (saved) ::setenv("TZ", saved->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  static void UseZone(const char* posixZone) {
    ::setenv("TZ", posixZone, 1);
    ::tzset();
  }
  // The cast cuts to the clock's own tick, so cases that differ by 1 ns need a clock that counts
  // nanoseconds.
  static system_clock::time_point At(sys_days day, nanoseconds since = {}) {
    return system_clock::time_point(duration_cast<system_clock::duration>(day.time_since_epoch() + since));
  }

  std::optional<std::string> saved;
};

constexpr const char* kUtcPlus8 = "<+08>-8";  // POSIX zones count west as positive

TEST_F(TimeUtilTest, StartDateTimeIsMidnightOfTheFirstOfJanuary1970) {
  EXPECT_EQ(year_month_day(1970y / January / 1), year_month_day(floor<days>(TimeUtil::StartDateTime)));
  EXPECT_EQ(0, TimeUtil::StartDateTime.time_since_epoch().count());
}

TEST_F(TimeUtilTest, StampsNowExceedUnixTimeByTheUtcOffset) {
  UseZone(kUtcPlus8);
  // Two readings of time() bracket the stamps. Eight hours are 8 x 3600 = 28'800 s.
  const int64_t before = std::time(nullptr);
  const int64_t stamp = TimeUtil::GetTimeStamp();
  const int64_t second = TimeUtil::GetSecond();
  const int64_t after = std::time(nullptr);
  // time() truncates and may lag the precise clock by a tick; allow for both.
  EXPECT_GE(stamp, before * 1000 + 28'800'000);
  EXPECT_LE(stamp, (after + 2) * 1000 + 28'800'000);
  EXPECT_GE(second, before + 28'800);
  EXPECT_LE(second, after + 2 + 28'800);
}

struct RoundingCase {
  nanoseconds sinceEpoch;
  int64_t stamp;   // milliseconds
  int64_t second;
};

class TimeUtilRounding : public TimeUtilTest, public testing::WithParamInterface<RoundingCase> {};

TEST_P(TimeUtilRounding, RoundsToTheNearestWithTiesToEven) {
  // A zero offset leaves rounding as the sole effect: 1.5 ms goes up to 2 and 2.5 ms down to 2,
  // but 1 ns more gives 3.
  UseZone("UTC0");
  const auto instant = At(sys_days{}, GetParam().sinceEpoch);
  EXPECT_EQ(GetParam().stamp, TimeUtil::TimeStampAt(instant));
  EXPECT_EQ(GetParam().second, TimeUtil::SecondAt(instant));
}

INSTANTIATE_TEST_SUITE_P(
    Ties, TimeUtilRounding,
    testing::Values(RoundingCase{1'500'000ns, 2, 0}, RoundingCase{2'500'000ns, 2, 0},
                    RoundingCase{2'500'001ns, 3, 0}, RoundingCase{-1'500'000ns, -2, 0},
                    RoundingCase{2'499'999ns, 2, 0}, RoundingCase{500ms, 500, 0},
                    RoundingCase{1500ms, 1500, 2}, RoundingCase{2500ms, 2500, 2},
                    RoundingCase{2500ms + 1ns, 2500, 3}, RoundingCase{-2500ms, -2500, -2}));

TEST_F(TimeUtilTest, UsesTheOffsetInForceAtTheInstant) {
  // One hour ahead of UTC in winter and two in summer, so an offset taken once for both instants
  // would fail one check.
  UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
  const auto winter = At(2024y / January / 15);
  const auto summer = At(2024y / July / 15);
  EXPECT_EQ(TimeUtil::TimeStampAt(winter) - 3'600'000,
            duration_cast<milliseconds>(winter.time_since_epoch()).count());
  EXPECT_EQ(TimeUtil::TimeStampAt(summer) - 7'200'000,
            duration_cast<milliseconds>(summer.time_since_epoch()).count());

  // West of Greenwich the offset is negative: the stamp lies 5 x 3600 = 18'000 s below Unix time.
  UseZone("<-05>5");
  EXPECT_EQ(TimeUtil::SecondAt(winter) + 18'000,
            duration_cast<seconds>(winter.time_since_epoch()).count());
}

TEST_F(TimeUtilTest, SecondsKeepCountingAfter2038) {
  UseZone(kUtcPlus8);
  const int64_t second = TimeUtil::SecondAt(At(2040y / January / 1));
  EXPECT_EQ(int64_t{2'208'988'800} + 28'800, second);
  EXPECT_GT(second, int64_t{INT32_MAX});
}

}  // namespace
}  // namespace Velmora::Utils
