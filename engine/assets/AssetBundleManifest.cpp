#include "engine/assets/AssetBundleManifest.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "engine/platform/AsciiCase.h"
#include "engine/scene/Log.h"

namespace Engine {
namespace {

using Json = nlohmann::json;

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }


}  // namespace

// Reads {"bundles": {"name": ["dependency", ...], ...}} straight into the
// manifest, as a SAX handler for nlohmann-json. Every handler answers false,
// which stops the parse, at the first thing outside that shape: then the
// document path decides, and it alone words the errors. Other top-level
// members are skipped unless they are objects (the document path orders names
// by the keys it meets two levels down, whichever object they are in).
class AssetBundleManifest::Reader {
 public:
  explicit Reader(AssetBundleManifest& manifest) : manifest_(manifest) {}

  // Whether the whole text was read: a complete top object with "bundles", nothing after it.
  bool Done() const { return place_ == Place::Done && seenBundles_; }

  bool null() { return Skippable(); }
  bool boolean(bool) { return Skippable(); }
  bool number_integer(int64_t) { return Skippable(); }
  bool number_unsigned(uint64_t) { return Skippable(); }
  bool number_float(double, const std::string&) { return Skippable(); }
  bool string(std::string& value) {
    if (place_ != Place::Dependencies) return Skippable();
    manifest_.AddDependency(value);
    return true;
  }
  bool binary(Json::binary_t&) { return false; }

  bool start_object(size_t) {
    switch (place_) {
      case Place::Document: place_ = Place::Top; return true;
      case Place::BundlesValue: place_ = Place::Bundles; return true;
      case Place::Skipped: ++depth_; return true;
      default: return false;  // an object as another top-level member: see above
    }
  }
  bool key(std::string& name) {
    switch (place_) {
      case Place::Top:
        if (name != "bundles") {
          place_ = Place::SkipNext;
          return true;
        }
        if (seenBundles_) return false;
        seenBundles_ = true;
        place_ = Place::BundlesValue;
        return true;
      case Place::Bundles:
        manifest_.AddBundle(name);
        place_ = Place::DependenciesValue;
        return true;
      case Place::Skipped: return true;
      default: return false;
    }
  }
  bool end_object() {
    switch (place_) {
      case Place::Top: place_ = Place::Done; return true;
      case Place::Bundles: place_ = Place::Top; return true;
      default: return EndSkipped();
    }
  }
  bool start_array(size_t) {
    switch (place_) {
      case Place::DependenciesValue: place_ = Place::Dependencies; return true;
      case Place::SkipNext:
        place_ = Place::Skipped;
        depth_ = 1;
        return true;
      case Place::Skipped: ++depth_; return true;
      default: return false;
    }
  }
  bool end_array() {
    if (place_ != Place::Dependencies) return EndSkipped();
    place_ = Place::Bundles;
    return true;
  }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class Place {
    Document,           // before the top value
    Top,                // in the top object
    BundlesValue,       // the value of "bundles" comes next
    Bundles,            // in the bundles object
    DependenciesValue,  // the list of the last name comes next
    Dependencies,       // in that list
    SkipNext,           // the value of another top-level member comes next
    Skipped,            // inside that value, depth_ levels deep
    Done,
  };

  // A scalar: fine as the value of another top-level member, or inside one.
  bool Skippable() {
    if (place_ == Place::Skipped) return true;
    if (place_ != Place::SkipNext) return false;
    place_ = Place::Top;
    return true;
  }
  bool EndSkipped() {
    if (place_ != Place::Skipped) return false;
    if (--depth_ == 0) place_ = Place::Top;
    return true;
  }

  AssetBundleManifest& manifest_;
  Place place_ = Place::Document;
  size_t depth_ = 0;
  bool seenBundles_ = false;
};

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Parse(std::string_view json, std::string& error) {
  if (json.starts_with(kBinaryMagic)) return ParseBinary(json, error);
  std::shared_ptr<AssetBundleManifest> manifest(new AssetBundleManifest());
  manifest->name = "AssetBundleManifest";
  Reader reader(*manifest);
  // A repeated name is left to the document path: it keeps the last
  // dependencies of an exact repeat before names are lower-cased, so a repeat
  // that differs in case only counts in between.
  if (Json::sax_parse(json.data(), json.data() + json.size(), &reader) && reader.Done() && !manifest->Index())
    return manifest;
  return ParseDocument(json, error);
}

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::ParseDocument(std::string_view json, std::string& error) {
  // Parse into the sorted object (logarithmic lookups) and note the order of
  // the names as the parser meets them, instead of an insertion-ordered object
  // whose lookups are linear.
  std::vector<std::string> order;
  auto noteNames = [&order](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && depth == 2) order.push_back(parsed.get<std::string>());
    return true;
  };
  auto document = nlohmann::json::parse(json.begin(), json.end(), noteNames, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    error = "not valid JSON";
    return nullptr;
  }
  if (!document.is_object() || !document.contains("bundles") || !document["bundles"].is_object()) {
    error = "expected an object with a \"bundles\" object";
    return nullptr;
  }
  const auto& listed = document["bundles"];
  std::vector<std::pair<std::string, std::vector<std::string>>> bundles;
  bundles.reserve(listed.size());
  std::unordered_set<std::string_view> taken;
  for (const std::string& name : order) {
    auto entry = listed.find(name);
    if (entry == listed.end() || !taken.insert(entry.key()).second) continue;  // another object's key, or a repeat
    const auto& dependencies = entry.value();
    if (!dependencies.is_array()) {
      error = "the dependencies of \"" + name + "\" are not a list";
      return nullptr;
    }
    std::vector<std::string> names;
    names.reserve(dependencies.size());
    for (const auto& dependency : dependencies) {
      if (!dependency.is_string()) {
        error = "a dependency of \"" + name + "\" is not a text";
        return nullptr;
      }
      names.push_back(dependency.get<std::string>());
    }
    bundles.emplace_back(name, std::move(names));
  }
  return Create(std::move(bundles));
}

namespace {

constexpr uint32_t kBinaryVersion = 1;
constexpr size_t kBinaryHeader = 20;

uint32_t ReadU32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
  return value;
}

void AppendU32(std::string& out, uint64_t value) {
  for (size_t i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::ParseBinary(std::string_view bytes, std::string& error) {
  if (bytes.size() < kBinaryHeader) {
    error = "the binary form is shorter than its header";
    return nullptr;
  }
  if (ReadU32(bytes, 4) != kBinaryVersion) {
    error = "the binary form has version " + std::to_string(ReadU32(bytes, 4)) + ", not 1";
    return nullptr;
  }
  const uint64_t bundles = ReadU32(bytes, 8), dependencies = ReadU32(bytes, 12), textLength = ReadU32(bytes, 16);
  if (kBinaryHeader + textLength + 12 * bundles + 8 * dependencies != bytes.size()) {
    error = "the binary form's counts do not match its " + std::to_string(bytes.size()) + " bytes";
    return nullptr;
  }
  std::shared_ptr<AssetBundleManifest> manifest(new AssetBundleManifest());
  manifest->name = "AssetBundleManifest";
  manifest->text_.assign(bytes.substr(kBinaryHeader, textLength));
  AsciiLowerInPlace(manifest->text_.data(), manifest->text_.size());
  const auto stretch = [&](size_t at, Stretch& into) {
    into = {ReadU32(bytes, at), ReadU32(bytes, at + 4)};
    return into.offset <= textLength && into.length <= textLength - into.offset;
  };
  manifest->bundles_.resize(bundles);
  manifest->dependencies_.resize(dependencies);
  size_t at = kBinaryHeader + textLength;
  uint64_t listed = 0;
  for (Bundle& bundle : manifest->bundles_) {
    if (!stretch(at, bundle.name)) {
      error = "a bundle name lies outside the binary form's text";
      return nullptr;
    }
    bundle.firstDependency = listed;
    bundle.dependencyCount = ReadU32(bytes, at + 8);
    listed += bundle.dependencyCount;
    at += 12;
  }
  if (listed != dependencies) {
    error = "the bundles of the binary form list " + std::to_string(listed) + " dependencies, not " +
            std::to_string(dependencies);
    return nullptr;
  }
  for (Stretch& dependency : manifest->dependencies_) {
    if (!stretch(at, dependency)) {
      error = "a dependency lies outside the binary form's text";
      return nullptr;
    }
    at += 8;
  }
  manifest->Index();
  return manifest;
}

std::string AssetBundleManifest::ToBinary() const {
  // Every name once: a dependency points at the bytes of its bundle's name.
  std::string text;
  std::unordered_map<std::string_view, Stretch> placed;
  placed.reserve(bundles_.size());
  const auto place = [&](Stretch from) {
    auto [entry, added] = placed.try_emplace(View(from), Stretch{text.size(), from.length});
    if (added) text.append(View(from));
    return entry->second;
  };
  std::vector<Stretch> names, dependencies;
  names.reserve(bundles_.size());
  for (const Bundle& bundle : bundles_) names.push_back(place(bundle.name));
  for (const Bundle& bundle : bundles_) {
    for (size_t d = 0; d < bundle.dependencyCount; ++d)
      dependencies.push_back(place(dependencies_[bundle.firstDependency + d]));
  }
  std::string out(kBinaryMagic);
  AppendU32(out, kBinaryVersion);
  AppendU32(out, bundles_.size());
  AppendU32(out, dependencies.size());
  AppendU32(out, text.size());
  out += text;
  for (size_t i = 0; i < bundles_.size(); ++i) {
    AppendU32(out, names[i].offset);
    AppendU32(out, names[i].length);
    AppendU32(out, bundles_[i].dependencyCount);
  }
  for (const Stretch& dependency : dependencies) {
    AppendU32(out, dependency.offset);
    AppendU32(out, dependency.length);
  }
  return out;
}

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::FromJson(std::string_view json, const std::string& source) {
  std::string error;
  auto manifest = Parse(json, error);
  if (!manifest) Log::Error(source + ": bundle manifest: " + error);
  return manifest;
}

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Create(
    std::vector<std::pair<std::string, std::vector<std::string>>> bundles) {
  std::shared_ptr<AssetBundleManifest> manifest(new AssetBundleManifest());
  manifest->name = "AssetBundleManifest";
  manifest->bundles_.reserve(bundles.size());
  for (const auto& [name, dependencies] : bundles) {
    manifest->AddBundle(name);
    for (const std::string& dependency : dependencies) manifest->AddDependency(dependency);
  }
  manifest->Index();
  return manifest;
}

void AssetBundleManifest::AddBundle(std::string_view name) {
  const size_t offset = text_.size();
  text_.append(name);
  AsciiLowerInPlace(text_.data() + offset, name.size());
  bundles_.push_back({{offset, name.size()}, dependencies_.size(), 0});
}

void AssetBundleManifest::AddDependency(std::string_view dependency) {
  const size_t offset = text_.size();
  text_.append(dependency);
  AsciiLowerInPlace(text_.data() + offset, dependency.size());
  dependencies_.push_back({offset, dependency.size()});
  ++bundles_.back().dependencyCount;
}

bool AssetBundleManifest::Index() {
  // Only now: text_ no longer grows, so the views stay valid.
  index_.clear();
  index_.reserve(bundles_.size());
  bool repeated = false;
  size_t kept = 0;
  for (size_t i = 0; i < bundles_.size(); ++i) {
    const Bundle bundle = bundles_[i];
    auto [known, added] = index_.try_emplace(View(bundle.name), kept);
    if (!added) {  // a repeated name: the first place, the last dependencies
      bundles_[known->second].firstDependency = bundle.firstDependency;
      bundles_[known->second].dependencyCount = bundle.dependencyCount;
      repeated = true;
      continue;
    }
    bundles_[kept++] = bundle;
  }
  bundles_.resize(kept);
  return repeated;
}

std::vector<std::string> AssetBundleManifest::DependenciesOf(const Bundle& bundle) const {
  std::vector<std::string> names;
  names.reserve(bundle.dependencyCount);
  for (size_t d = 0; d < bundle.dependencyCount; ++d)
    names.emplace_back(View(dependencies_[bundle.firstDependency + d]));
  return names;
}

std::string AssetBundleManifest::ToJson() const {
  // Written by hand, one bundle per line, in order: the names are unique
  // already, and an ordered JSON object would look up every key linearly.
  auto quoted = [](std::string_view text) {
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  std::string out = "{\n  \"bundles\": {";
  for (size_t i = 0; i < bundles_.size(); ++i) {
    const Bundle& bundle = bundles_[i];
    out += i ? ",\n    " : "\n    ";
    out += quoted(View(bundle.name)) + ": [";
    for (size_t d = 0; d < bundle.dependencyCount; ++d)
      out += (d ? ", " : "") + quoted(View(dependencies_[bundle.firstDependency + d]));
    out += "]";
  }
  out += bundles_.empty() ? "}\n}" : "\n  }\n}";
  return out;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
  std::vector<std::string> names;
  names.reserve(bundles_.size());
  for (const Bundle& bundle : bundles_) names.emplace_back(View(bundle.name));
  return names;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view bundle) const {
  const bool lower = std::none_of(bundle.begin(), bundle.end(), IsUpper);
  auto found = lower ? index_.find(bundle) : index_.find(AsciiLower(bundle));
  return found == index_.end() ? std::vector<std::string>{} : DependenciesOf(bundles_[found->second]);
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view bundle) const {
  const std::string root = AsciiLower(bundle);
  std::vector<std::string> order;
  std::set<std::string, std::less<>> seen{root};
  // Depth first, each bundle after its own dependencies; a name already seen
  // (including one still on the path: a cycle) is not visited again. An
  // explicit stack, as a manifest from a file may chain any number of bundles.
  struct Visit {
    std::string name;
    std::vector<std::string> dependencies;
    size_t next = 0;
  };
  std::vector<Visit> path;
  path.push_back({root, GetDirectDependencies(root)});
  while (!path.empty()) {
    Visit& top = path.back();
    if (top.next == top.dependencies.size()) {
      if (path.size() > 1) order.push_back(std::move(top.name));
      path.pop_back();
      continue;
    }
    std::string dependency = top.dependencies[top.next++];
    if (!seen.insert(dependency).second) continue;
    std::vector<std::string> dependencies = GetDirectDependencies(dependency);
    path.push_back({std::move(dependency), std::move(dependencies)});
  }
  return order;
}

}  // namespace Engine
