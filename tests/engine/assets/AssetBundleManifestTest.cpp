/*
 * Checks the list of bundles and their dependencies in its JSON and binary forms, from parsing
 * through the queries to writing it out again. Shown turns either a manifest or its error into one
 * line of text, so tables can compare whole results and the two forms can be compared with each
 * other. Bad input gives null in both ways of reading: FromJson logs one error that names its
 * source, while Parse hands the reason back as text. Bundle names come out in lower case.
 */
#include "engine/assets/AssetBundleManifest.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/scene/Log.h"

namespace Engine {
namespace {

using Names = std::vector<std::string>;

// Holds the awkward shapes at once: app/atlas/ui_common reached by two ways, a cycle of three
// bundles, and names in mixed case. It can return null, so callers assert before using it.
std::shared_ptr<AssetBundleManifest> Shop() {
  return AssetBundleManifest::FromJson(R"({"bundles": {
      "app/ui/shop": ["app/ui", "app/atlas/ui_common"],
      "app/ui": ["app/atlas/ui_common", "app/fonts"],
      "app/atlas/ui_common": [],
      "app/fonts": [],
      "app/a": ["app/b"], "app/b": ["app/c"], "app/c": ["app/a"],
      "App/Mixed": ["App/UI"]
  }})", "test");
}

TEST(AssetBundleManifestTest, AllDependenciesComeOnceAndBeforeTheirDependants) {
  auto manifest = Shop();
  ASSERT_NE(manifest, nullptr);
  struct Case {
    const char* bundle;
    // In loading order, each name after what it needs. For app/ui/shop, app/ui comes first in its
    // list, but its own two dependencies go before it; app/atlas/ui_common is then already there
    // and is not repeated.
    Names expected;
  } cases[] = {
      {"app/ui/shop", {"app/atlas/ui_common", "app/fonts", "app/ui"}},
      {"app/ui", {"app/atlas/ui_common", "app/fonts"}},
      {"app/fonts", {}},
      {"app/a", {"app/c", "app/b"}},  // the cycle back to app/a is cut
      {"app/unknown", {}},
      {"APP/MIXED", {"app/atlas/ui_common", "app/fonts", "app/ui"}},  // names are lower-case
  };
  // An unknown bundle and one without dependencies give the same empty list.
  for (const Case& c : cases) EXPECT_EQ(manifest->GetAllDependencies(c.bundle), c.expected) << c.bundle;
}

TEST(AssetBundleManifestTest, KeepsTheOrderOfTheFileAndRoundTrips) {
  auto manifest = Shop();
  ASSERT_NE(manifest, nullptr);
  // In the order of the file, not sorted.
  Names all{"app/ui/shop", "app/ui", "app/atlas/ui_common", "app/fonts", "app/a", "app/b", "app/c", "app/mixed"};
  EXPECT_EQ(manifest->GetAllAssetBundles(), all);
  // Direct dependencies keep the order in which they were listed, here the reverse of the loading
  // order.
  EXPECT_EQ(manifest->GetDirectDependencies("app/ui/shop"), (Names{"app/ui", "app/atlas/ui_common"}));

  auto again = AssetBundleManifest::FromJson(manifest->ToJson(), "round trip");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetAllAssetBundles(), all);
  EXPECT_EQ(again->GetDirectDependencies("app/mixed"), Names{"app/ui"});
}

TEST(AssetBundleManifestTest, MalformedJsonGivesNullAndOneErrorNamingTheSource) {
  // The first two texts are not JSON at all; the other three are valid JSON of the wrong shape.
  for (const char* json : {"", "{", R"({"bundles": []})", R"({"bundles": {"a": "b"}})", R"({"bundles": {"a": [1]}})"}) {
    // Made anew for each text, so the counts start from zero.
    LogCapture log;
    EXPECT_EQ(AssetBundleManifest::FromJson(json, "platform bundle"), nullptr) << json;
    EXPECT_EQ(log.Count(LogLevel::Error), 1) << json;
    // Together with the count above, this shows that the single error line is the one that names
    // the source.
    EXPECT_EQ(log.Count(LogLevel::Error, "platform bundle"), 1) << json;
  }
}

// The manifest as a caller sees it: each name with its direct dependencies, in order; or the error.
std::string Shown(std::string_view json) {
  std::string error;
  const auto manifest = AssetBundleManifest::Parse(json, error);
  // The prefix keeps a failure apart from a manifest without bundles, which is shown as an empty
  // string.
  if (!manifest) return "error: " + error;
  std::string shown;
  for (const std::string& name : manifest->GetAllAssetBundles()) {
    // Gives, for example, "a[b] b[]" for two bundles of which the first needs the second.
    shown += (shown.empty() ? "" : " ") + name + "[";
    const Names dependencies = manifest->GetDirectDependencies(name);
    for (size_t d = 0; d < dependencies.size(); ++d) shown += (d ? "," : "") + dependencies[d];
    shown += "]";
  }
  return shown;
}

TEST(AssetBundleManifestTest, ParseGivesTheNamesInOrderOrTheFirstProblem) {
  // In the row with "A", "a" and "A" again, the exact repeats merge first, so "A" keeps the first
  // place with the list z. Lowering the case then makes it meet "a", whose later list y wins:
  // a[y]. Lowering the case first would have given a[z].
  struct Case {
    const char* json;
    const char* shown;
  } cases[] = {
      {R"({"bundles": {"b": ["a", "c"], "a": [], "c": []}})", "b[a,c] a[] c[]"},
      {R"({"bundles": {}})", ""},
      {R"({"version": 3, "tags": [1, {"x": 2}], "bundles": {"a": ["b"]}, "note": null})", "a[b]"},
      {R"({"bundles": {"App/UI": ["App/Atlas"], "caf\u00e9": []}})", "app/ui[app/atlas] caf\xC3\xA9[]"},
      // A repeated name keeps its first place and its last list, even where an earlier list was not one.
      {R"({"bundles": {"a": ["x"], "b": [], "a": ["y"]}})", "a[y] b[]"},
      {R"({"bundles": {"a": 5, "a": []}})", "a[]"},
      // Names repeated exactly count first, then names that differ only in case.
      {R"({"bundles": {"A": ["x"], "a": ["y"], "A": ["z"]}})", "a[y]"},
      {R"({"bundles": {"a": []}, "bundles": {"b": []}})", "b[]"},
      {R"({"meta": {"z": 1}, "bundles": {"a": []}})", "a[]"},
      {"", "error: not valid JSON"},
      {"{", "error: not valid JSON"},
      {R"({"bundles": {"a": 5})", "error: not valid JSON"},
      {R"({"bundles": {"a": []}} x)", "error: not valid JSON"},
      {"{\"bundles\": {\"\xC3\": []}}", "error: not valid JSON"},  // not UTF-8
      {"[]", "error: expected an object with a \"bundles\" object"},
      {"{}", "error: expected an object with a \"bundles\" object"},
      {R"({"bundles": []})", "error: expected an object with a \"bundles\" object"},
      {R"({"bundles": {"a": []}, "bundles": null})", "error: expected an object with a \"bundles\" object"},
      {R"({"bundles": {"a": "b"}})", "error: the dependencies of \"a\" are not a list"},
      {R"({"bundles": {"a": [1]}})", "error: a dependency of \"a\" is not a text"},
      {R"({"bundles": {"a": [[]], "b": 5}})", "error: a dependency of \"a\" is not a text"},
      {R"({"bundles": {"b": 5, "a": [null]}})", "error: the dependencies of \"b\" are not a list"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.json), c.shown) << c.json;
}

TEST(AssetBundleManifestTest, TheBinaryFormReadsBackTheSameManifestWithEachNameOnce) {
  auto manifest = Shop();
  ASSERT_NE(manifest, nullptr);
  const std::string binary = manifest->ToBinary();
  ASSERT_TRUE(binary.starts_with(AssetBundleManifest::kBinaryMagic));
  // Parse takes both forms, so the same helper can show them and the results must match.
  EXPECT_EQ(Shown(binary), Shown(manifest->ToJson()));
  // Interned: "app/atlas/ui_common" is listed three times and stored once.
  size_t copies = 0;
  // The search goes on one byte after each match, so no further copy can be skipped.
  for (size_t at = binary.find("app/atlas/ui_common"); at != std::string::npos;
       at = binary.find("app/atlas/ui_common", at + 1))
    ++copies;
  EXPECT_EQ(copies, 1u);
  std::string error;
  auto again = AssetBundleManifest::Parse(binary, error);
  ASSERT_NE(again, nullptr) << error;
  EXPECT_EQ(again->GetAllDependencies("app/ui/shop"), manifest->GetAllDependencies("app/ui/shop"));
  // A manifest without bundles also survives the binary form, without an error.
  EXPECT_EQ(Shown(AssetBundleManifest::Create({})->ToBinary()), "");
}

// Damaged binary forms: an error, never a read outside the bytes.
TEST(AssetBundleManifestTest, ADamagedBinaryFormIsAnError) {
  auto manifest = AssetBundleManifest::Create({{"a", {"b"}}, {"b", {}}});
  // The header is followed by the text at 20, the records of the two bundles at 22 and 34, and the
  // one dependency at 46. A record holds name offset, name length and dependency count, four bytes
  // each.
  const std::string good = manifest->ToBinary();  // 20 + "ab" + 2 * 12 + 8
  // Changes one byte in a copy, so each row carries a single fault. Numbers are stored low byte
  // first: 3 at byte 22 makes the first name's offset 3.
  const auto with = [&](size_t at, uint8_t value) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(value);
    return bytes;
  };
  struct Case {
    std::string bytes;
    const char* error;
  } cases[] = {
      {good.substr(0, 12), "error: the binary form is shorter than its header"},
      {with(4, 2), "error: the binary form has version 2, not 1"},
      {good.substr(0, good.size() - 1), "error: the binary form's counts do not match its 53 bytes"},
      {good + "x", "error: the binary form's counts do not match its 55 bytes"},
      {with(22, 3), "error: a bundle name lies outside the binary form's text"},      // name offset 3 > 2
      {with(26, 0xFF), "error: a bundle name lies outside the binary form's text"},   // name length 255
      {with(30, 0), "error: the bundles of the binary form list 0 dependencies, not 1"},
      {with(46, 9), "error: a dependency lies outside the binary form's text"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.bytes), c.error);
  // The undamaged bytes still read well, so the errors above come from the changes alone.
  EXPECT_EQ(Shown(good), "a[b] b[]");
}

}  // namespace
}  // namespace Engine
