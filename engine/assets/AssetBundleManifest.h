#pragma once
// The bundle manifest: every bundle name of a release and the dependencies
// between them. Stored as the asset "AssetBundleManifest" (type Manifest) of
// the platform bundle, as JSON:
//
//   { "bundles": { "app/ui": [], "app/ui/shop": ["app/ui", "app/atlas/ui_common"] } }
//
// Each name maps to its direct dependencies. Names are lower-cased (ASCII
// letters; other bytes are kept) and kept in the order the JSON gives them; a
// name given twice keeps its first place and its last dependencies.
//
// A release names up to ~100,000 bundles, and the manifest is read at every
// start-up: the usual shape is read by a SAX handler straight into the lists;
// any other text (and every error) goes through a parsed document, which
// gives the same result or the error text.
//
// The binary form (ToBinary; Parse tells it by its magic) costs no parse at
// start-up: every name once, lower-case, back to back, and the lists as
// places in that text, all read with a few copies. Little-endian:
//
//   offset  size  field
//   0       4     magic "VMBM"
//   4       4     format version (1)
//   8       4     bundle count B
//   12      4     dependency count D
//   16      4     text length T
//   20      T     the names, each once (dependencies point at the same bytes)
//   ...     12 B  per bundle: u32 name offset, u32 name length, u32 dependency count
//   ...     8 D   per dependency, the bundles' in order: u32 offset, u32 length
//
// Every place is checked against the text and the counts against the size: a
// damaged form is an error, never a read outside it. Names are lower-cased and
// repeats merged as for the JSON form.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/AssetType.h"
#include "engine/scene/Object.h"

namespace Engine {

class AssetBundleManifest final : public Object {
 public:
  static constexpr AssetType kAssetType = AssetType::Manifest;

  // nullptr, with one error line naming `source`, when the JSON is not a manifest.
  static std::shared_ptr<AssetBundleManifest> FromJson(std::string_view json, const std::string& source);
  // The same without logging: nullptr with `error` set. Takes the binary form too.
  static std::shared_ptr<AssetBundleManifest> Parse(std::string_view json, std::string& error);
  static constexpr std::string_view kBinaryMagic = "VMBM";
  // Builds one in memory (tools and tests); `bundles` pairs names with direct dependencies.
  static std::shared_ptr<AssetBundleManifest> Create(
      std::vector<std::pair<std::string, std::vector<std::string>>> bundles);
  std::string ToJson() const;
  std::string ToBinary() const;

  size_t bundleCount() const { return bundles_.size(); }
  // The name of the bundle at `place` (< bundleCount()), in the manifest's order.
  std::string_view bundleName(size_t place) const { return View(bundles_[place].name); }

  std::vector<std::string> GetAllAssetBundles() const;
  std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
  // Direct and indirect dependencies, each once, dependencies of a bundle before
  // the bundle itself; cycles are cut. Empty for an unknown name.
  std::vector<std::string> GetAllDependencies(std::string_view bundle) const;

 private:
  class Reader;  // Parse's SAX handler for the usual shape (AssetBundleManifest.cpp)
  struct Stretch {  // a name in text_
    size_t offset = 0;
    size_t length = 0;
  };
  struct Bundle {
    Stretch name;
    size_t firstDependency = 0;  // in dependencies_
    size_t dependencyCount = 0;
  };

  AssetBundleManifest() : Object(IdSpace::Asset) {}
  // The document path of Parse: any JSON, every error text.
  static std::shared_ptr<AssetBundleManifest> ParseDocument(std::string_view json, std::string& error);
  static std::shared_ptr<AssetBundleManifest> ParseBinary(std::string_view bytes, std::string& error);

  // Building, in the JSON's order: each bundle, then its dependencies; Index once at the end.
  void AddBundle(std::string_view name);
  void AddDependency(std::string_view dependency);  // of the last bundle added
  // Fills index_, merging a repeated name into its first place with its last dependencies;
  // answers whether a name was repeated.
  bool Index();

  std::string_view View(Stretch stretch) const { return {text_.data() + stretch.offset, stretch.length}; }
  std::vector<std::string> DependenciesOf(const Bundle& bundle) const;

  // Every name and dependency, lower-cased, back to back: a manifest of 100,000
  // bundles is a few allocations, not one per name.
  std::string text_;
  std::vector<Bundle> bundles_;        // in the JSON's order
  std::vector<Stretch> dependencies_;  // each bundle's together, in order
  std::unordered_map<std::string_view, size_t> index_;  // name (viewing text_, complete by then) -> place in bundles_
};

}  // namespace Engine
