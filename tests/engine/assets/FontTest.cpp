#include "engine/assets/Font.h"

#include "tests/engine/assets/AssetTest.h"

namespace Engine::Testing {
namespace {

TEST(FontTest, ReadsTheFamilyNameAndKeepsTheBytes) {
  std::string error;
  auto font = Font::FromBytes(MakeFont(u"Nöto \U0001F600"), "ui_font", error);
  ASSERT_NE(font, nullptr) << error;
  EXPECT_EQ(font->familyName(), "Nöto \U0001F600");
  EXPECT_EQ(font->name, "ui_font");
  EXPECT_EQ(font->bytes(), MakeFont(u"Nöto \U0001F600"));
}

TEST(FontTest, ReadsTheFirstFontOfACollection) {
  auto single = MakeFont(u"Collected");
  // 'ttcf' header of 16 bytes, then the font; its table offsets count from the file start.
  std::vector<uint8_t> collection{'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16};
  collection.insert(collection.end(), single.begin(), single.end());
  collection[16 + 12 + 11] += 16;  // the 'name' table moved 16 bytes on
  std::string error;
  EXPECT_EQ(Font::ReadFamilyName(collection, error), "Collected") << error;
}

TEST(FontTest, DamagedBytesAreRefusedWithoutReadingOutside) {
  const auto good = MakeFont(u"Family");
  auto pastEnd = good;
  pastEnd[12 + 15] = 0xFF;  // the name table's length runs far past the bytes
  auto manyTables = good;
  manyTables[5] = 200;  // the directory claims 200 tables
  auto recordsPastTable = good;
  recordsPastTable[28 + 3] = 100;  // the name table claims 100 records
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"empty", {}, "too short"},
      {"not a font", std::vector<uint8_t>(64, 'x'), "not a TrueType"},
      {"cut", std::vector<uint8_t>(good.begin(), good.begin() + 20), "directory does not fit"},
      {"table past the end", pastEnd, "lies outside"},
      {"many tables", manyTables, "directory does not fit"},
      {"records past the table", recordsPastTable, "records do not fit"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(Font::FromBytes(c.bytes, "f", error), nullptr) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  // A family record whose text lies outside the table is skipped: the font loads without a family.
  auto textOutside = good;
  textOutside[28 + 6 + 8 + 1] = 200;
  std::string error;
  auto font = Font::FromBytes(textOutside, "f", error);
  ASSERT_NE(font, nullptr) << error;
  EXPECT_EQ(font->familyName(), "");
}

}  // namespace
}  // namespace Engine::Testing
