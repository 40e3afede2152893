// The host's state records: made with their defaults once, kept at one address,
// made fresh in place (all of them, last made first, or one alone).
#include "engine/scene/HostState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Engine {
namespace {

// Both destructors append here, and the list lives outside the records, so the names survive their
// remaking. It is shared by the tests of one process, which is why a test empties it just before
// the call it measures.
std::vector<std::string>& Undone() {
  static std::vector<std::string> undone;
  return undone;
}

struct PathsRecord {
  std::string prefix = "app/";
  int loads = 0;
};
struct FirstRecord {
  int value = 1;
  ~FirstRecord() { Undone().push_back("first"); }
};
struct SecondRecord {
  int value = 2;
  ~SecondRecord() { Undone().push_back("second"); }
};

TEST(HostStateTest, ARecordIsMadeOnceWithItsDefaults) {
  PathsRecord& paths = HostState::Record<PathsRecord>();
  EXPECT_EQ(paths.prefix, "app/");
  paths.prefix = "game/";
  EXPECT_EQ(&HostState::Record<PathsRecord>(), &paths);
  EXPECT_EQ(HostState::Record<PathsRecord>().prefix, "game/");
}

TEST(HostStateTest, MakeFreshRestoresTheDefaultsWhereReferencesPoint) {
  std::string& prefix = HostState::Record<PathsRecord>().prefix;  // as a module's static reference
  prefix = "game/";
  HostState::Record<PathsRecord>().loads = 7;
  // Counted after the record exists and compared with itself later, not with a fixed number,
  // because records made by other tests in the same process may be included.
  const size_t records = HostState::recordCount();

  HostState::MakeFresh();
  EXPECT_EQ(prefix, "app/");
  EXPECT_EQ(HostState::Record<PathsRecord>().loads, 0);
  EXPECT_EQ(&HostState::Record<PathsRecord>().prefix, &prefix);
  EXPECT_EQ(HostState::recordCount(), records) << "fresh records replace the old ones";
}

TEST(HostStateTest, RecordsAreMadeFreshInTheReverseOrderOfFirstUse) {
  HostState::Record<FirstRecord>().value = 10;
  HostState::Record<SecondRecord>().value = 20;
  // Cleared once both records exist, so the list holds just the destructors that MakeFresh runs.
  // PathsRecord has no such destructor and cannot disturb the expected order.
  Undone().clear();

  HostState::MakeFresh();
  EXPECT_EQ(Undone(), (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(HostState::Record<FirstRecord>().value, 1);
  EXPECT_EQ(HostState::Record<SecondRecord>().value, 2);
}

TEST(HostStateTest, OneRecordAloneCanBeMadeFresh) {
  HostState::Record<FirstRecord>().value = 10;
  HostState::Record<SecondRecord>().value = 20;
  Undone().clear();

  HostState::MakeFresh<SecondRecord>();
  EXPECT_EQ(Undone(), std::vector<std::string>{"second"});
  // The value 10 set above must survive: a reset of every record would bring back 1 and also add
  // "first" to the list.
  EXPECT_EQ(HostState::Record<FirstRecord>().value, 10);
  EXPECT_EQ(HostState::Record<SecondRecord>().value, 2);
}

}  // namespace
}  // namespace Engine
