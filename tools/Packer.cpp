/*
 * Plans a release in memory from a content folder and hands the plan to PackWriter. PackJob::Run
 * chains the stages: options and layout, a scan that turns files and atlas folders into items, the
 * placing of items in bundles, dependencies, a decoding check, bundle bytes and data files. A
 * stage gathers its problems into result_ and returns false if there are any, so the next one
 * starts from consistent state. Bundles point at the elements of items_, which therefore must not
 * grow or be reordered after the scan. A failed pack returns its errors with the bundles, data
 * files, manifest and signature emptied.
 */
#include "tools/Packer.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "core/AssetCollection.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/AssetDecoder.h"
#include "engine/assets/ImageDecoder.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Log.h"
#include "tools/AtlasPacker.h"
#include "tools/LoaderNames.h"
#include "tools/PackWriter.h"
#include "update/StagedRollout.h"
#include "update/UpdateManifest.h"

namespace Velmora::Tools {
namespace {

namespace fs = std::filesystem;
using Engine::AssetType;
using Json = nlohmann::json;
using NameSet = std::set<std::string, std::less<>>;

// Takes the extension with its dot and ignores ASCII case, so ".PNG" counts as ".png". An unknown
// extension gives nullopt, which ScanContent turns into a warning and a skipped file.
std::optional<AssetType> TypeForExtension(std::string_view extension) {
  static const std::map<std::string, AssetType, std::less<>> types = {
      {".json", AssetType::Text},          {".txt", AssetType::Text},        {".csv", AssetType::Text},
      {".bytes", AssetType::Text},         {".xml", AssetType::Text},        {".png", AssetType::Texture},
      {".jpg", AssetType::Texture},        {".jpeg", AssetType::Texture},    {".wav", AssetType::AudioClip},
      {".ttf", AssetType::Font},           {".otf", AssetType::Font},        {".mat", AssetType::Material},
      {".shader", AssetType::Shader},      {".prefab", AssetType::ObjectTemplate},
      {".rendertexture", AssetType::RenderTexture}, {".ogg", AssetType::AudioClip}, {".skeleton", AssetType::Skeleton},
  };
  auto it = types.find(AsciiLower(extension));
  if (it == types.end()) return std::nullopt;
  return it->second;
}

bool IsImage(std::string_view path) {
  return TypeForExtension(fs::path(path).extension().string()) == AssetType::Texture;
}

// The character after the folder has to be a "/", so "Prefabs/ui2/a.prefab" is not under
// "Prefabs/ui" although it begins with it. The folder itself is not under itself either.
bool IsUnder(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// Both paths canonical.
bool IsInsideFolder(const fs::path& path, const fs::path& folder) {
  // Compares whole path components, not characters: "/data/content2" is not inside
  // "/data/content". The folder counts as inside itself.
  auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// One entry of a bundle, its bytes not yet compressed. Name and type together identify it: a loose
// sprite and its texture share the name and differ in the type.
struct StoredAsset {
  std::string name;
  AssetType type;
  std::vector<uint8_t> bytes;
};

// One thing the loader asks for by path: a content file, or an atlas made of a folder.
struct Item {
  std::string path;     // content path; an atlas: Atlas/<tag>.spriteatlas
  std::string source;   // what messages name: the file, or the atlas folder
  std::string derived;  // the bundle name the loader derives from `path`
  std::string bundle;   // the bundle it goes into
  // The first is the item's main asset, the file itself or the atlas description. FindDependencies
  // and NeedAtlas rely on that position; a sprite, an atlas page and copied textures come behind
  // it.
  std::vector<StoredAsset> assets;
  // Points into layout_.bundles, which stays as it is once ReadLayout has filled it. AssignBundles
  // also compares this address to learn whether a rule holds any item.
  const BundleRule* home = nullptr;  // the deepest layout rule whose folder holds it
  // Resolved bundle names. The item's own bundle may be among them; FindDependencies drops it when
  // it merges them into the bundle.
  NameSet dependencies;
};

// The items belong to PackJob::items_ and are only pointed at here. The dependencies join those of
// the items with the layout's extra ones, without the bundle's own name.
struct Bundle {
  std::vector<const Item*> items;
  NameSet dependencies;
};

// Serves a single pack: Run moves the result out at the end, and the stages add to members without
// clearing them first.
class PackJob {
 public:
  // The options are held by reference here and in the writer, so they must outlive the job.
  explicit PackJob(const PackOptions& options) : options_(options), writer_(options, result_) {}

  PackResult Run() {
    try {
      // The order matters, as each stage reads what earlier ones stored: bundles need the scanned
      // items, dependencies need the bundle names, and data files need the bundle sizes. The first
      // false skips the rest, so the writer touches the output folders only with a complete plan.
      if (CheckOptions() && ReadLayout() && writer_.ReadPrevious() && ScanContent() && AssignBundles() &&
          FindDependencies() && CheckAssets() && BuildBundles() && PlanDataFiles())
        writer_.Write(plan_);
    } catch (const std::exception& error) {
      // The filesystem calls without an error_code throw; their exceptions end the pack as one
      // more problem instead of leaving Run.
      Fail(std::string("stopped: ") + error.what());
    }
    // Also reached when the writer failed halfway. Bundles or data files left in the result would
    // describe a release that is not complete on disk.
    if (!result_.ok()) {
      result_.bundles.clear();
      result_.dataFiles.clear();
      result_.manifestJson.clear();
      result_.signature.clear();
    }
    // result_ is a member, so without the move the return would copy it.
    return std::move(result_);
  }

 private:
  void Fail(std::string message) { PackFail(result_, std::move(message)); }
  static void Warn(const std::string& message) { PackWarn(message); }
  bool Ok() const { return result_.errors.empty(); }

  // --- Options and layout --------------------------------------------------------------------

  bool CheckOptions() {
    const auto blank = options_.version.find_first_not_of(" \t\r\n") == std::string::npos;
    // A missing version does not end the checks, so other wrong options are reported in the same
    // run. A missing content or output folder does end them, because the path comparison below
    // needs both.
    if (blank) Fail("the release needs a version (--version)");
    if (options_.content.empty() || !fs::is_directory(options_.content)) {
      Fail("the content folder \"" + options_.content.string() + "\" does not exist or is not a folder");
      return false;
    }
    if (options_.out.empty() && options_.release.empty()) {
      Fail("the release needs an output folder (--out) or a release folder (--release)");
      return false;
    }
    auto clean = [](const fs::path& path) {
      // The output folder may not exist yet, which weakly_canonical allows while still resolving
      // links and ".." in the part that does.
      fs::path full = fs::weakly_canonical(fs::absolute(path));
      return full.has_filename() ? full : full.parent_path();  // "/a/b/" -> "/a/b"
    };
    const fs::path content = clean(options_.content);
    for (const auto& [folder, what] : {std::pair{options_.out, "output"}, std::pair{options_.release, "release"}}) {
      if (folder.empty()) continue;
      const fs::path full = clean(folder);
      // If all components of the content path match, the folder is the content folder or lies in
      // it: for "/a/b", "/a/b/out" is refused and "/a/bc" is not. A release written inside would
      // be scanned as content by the next pack.
      auto [end, _] = std::mismatch(content.begin(), content.end(), full.begin(), full.end());
      if (end == content.end())
        Fail(std::string("the ") + what + " folder \"" + folder.string() +
             "\" lies inside the content folder; choose one outside it");
    }
    if (!options_.signKey.empty()) {
      // The key is loaded this early so that a wrong one fails before any content is read. Its
      // failure lands in the same result_ and is seen by Ok() at the end.
      if (options_.release.empty())
        Fail("a signing key (--sign-key) signs the remote manifest of a release folder; give --release too");
      else
        writer_.LoadSignKey();
    }
    // Zero passes, and the code below and the writer take it as no expiry at all.
    if (options_.expiresDays < 0 || options_.expiresDays > kMaxExpiresDays)
      Fail("--expires-days must be a whole number from 1 to " + std::to_string(kMaxExpiresDays) + ", not " +
           std::to_string(options_.expiresDays));
    else if (options_.expiresDays > 0 && options_.release.empty())
      Fail("an expiry (--expires-days) goes into the remote manifest of a release folder; give --release too");
    if (options_.rollout) {
      if (auto problem = App::RolloutShareProblem(*options_.rollout))
        Fail("--rollout " + std::to_string(*options_.rollout) + " " + *problem);
      else if (options_.release.empty() || options_.signKey.empty())
        // Unsigned, any server on the way could rewrite the share.
        Fail("a rollout share (--rollout) goes only into a signed remote manifest; give --release and --sign-key");
    }
    if (!blank) WarnAboutVersion(options_.version);
    return Ok();
  }

  // The host turns a version into a number, three decimal digits per "." part.
  static void WarnAboutVersion(const std::string& version) {
    size_t start = 0;
    // The bound includes the size itself, so a trailing dot is noticed: "1.2." leaves start at 4,
    // the length, and gives an empty last part. After a normal last part start is one past the
    // length and the loop ends.
    while (start <= version.size()) {
      size_t end = std::min(version.find('.', start), version.size());
      const std::string part = version.substr(start, end - start);
      char* stop = nullptr;
      const long value = std::strtol(part.c_str(), &stop, 10);
      // strtol stops at the first character that is not part of the number, so "10b" leaves `stop`
      // at "b" and draws the warning, as "1000" does by its value.
      if (part.empty() || *stop != '\0' || value < 0 || value > 999) {
        Warn("version \"" + version + "\": the host compares versions as numbers from 0 to 999 between the dots; \"" +
             part + "\" is not one");
        // One warning per version is enough, so the first odd part ends the walk.
        return;
      }
      start = end + 1;
    }
  }

  bool ReadLayout() {
    std::vector<std::string> problems;
    std::optional<PackLayout> layout =
        options_.layout.empty() ? PackLayout::Default() : PackLayout::Load(options_.layout, problems);
    // All problems of the layout are passed on before giving up, so a user can mend them in one
    // go.
    for (auto& problem : problems) Fail("layout " + problem);
    if (!layout) return false;
    layout_ = std::move(*layout);
    plan_.keyLength = layout_.keyLength;
    ReleaseTexts& texts = plan_.texts;
    texts = layout_.update;
    // Texts given with the options replace those of the layout. The blank checks below come after
    // it, so a value from either place satisfies them.
    texts.Apply(options_.texts);
    if (!options_.release.empty()) {
      // Devices take both from the remote manifest: where to fetch its files, where to ask next time.
      if (App::UpdateManifest::IsBlank(texts.downloadRoot))
        Fail("a release folder needs a downloadRoot (--download-root, or the layout's update.downloadRoot): "
             "devices fetch its files from there");
      if (App::UpdateManifest::IsBlank(texts.updateURL))
        Fail("a release folder needs an updateURL (--update-url, or the layout's update.updateURL): "
             "devices ask it for the next release");
    }
    // Only now is there a content folder to compare with; parsing the layout could not check this.
    // An existing folder may still give no files, which AssignBundles reports.
    for (size_t i = 0; i < layout_.bundles.size(); ++i)
      if (!fs::is_directory(options_.content / layout_.bundles[i].folder))
        Fail("layout bundles[" + std::to_string(i) + "]: the folder \"" + layout_.bundles[i].folder +
             "\" is not in the content");
    return Ok();
  }

  // --- Content -------------------------------------------------------------------------------

  bool ScanContent() {
    std::vector<std::string> files;
    // Link targets are made canonical below, so the root has to be canonical too; otherwise a
    // content folder reached through a link would make its own files look foreign.
    const fs::path contentRoot = fs::canonical(options_.content);
    // A hand-written loop, since leaving out a hidden folder needs the iterator itself. It does
    // not descend into linked folders by default.
    for (auto it = fs::recursive_directory_iterator(options_.content); it != fs::recursive_directory_iterator(); ++it) {
      const std::string path = it->path().lexically_relative(options_.content).generic_string();
      if (it->path().filename().string().starts_with(".")) {
        // Hidden: .git/, .gitkeep, .DS_Store pass in silence; one that looks like a resource does not.
        if (it->is_directory())
          it.disable_recursion_pending();
        else if (TypeForExtension(it->path().extension().string()))
          Warn(path + ": skipped; its name begins with \".\", which hides it, and the loader cannot ask for it");
        continue;
      }
      if (it->is_symlink()) {
        // A link may name another file of the content; nothing from outside goes into a release.
        std::error_code error;
        // The error_code form turns a dangling link into a warning; the throwing form would end
        // the pack.
        const fs::path target = fs::canonical(it->path(), error);
        if (error) {
          Warn(path + ": skipped; a link to nothing");
          continue;
        }
        if (!IsInsideFolder(target, contentRoot)) {
          Fail(path + ": a link that leads out of the content folder (to " + target.string() +
               "); the packer packs only the content folder: copy the file in");
          continue;
        }
        if (fs::is_directory(target)) {
          Warn(path + ": skipped; a link to a folder (its files are packed where they lie)");
          continue;
        }
      }
      // This test follows links, so a link to a file inside the content is packed a second time
      // under the link's own path.
      if (it->is_regular_file()) files.push_back(path);
    }
    // A directory walk has no defined order. Sorting makes the items, and the messages about them,
    // come out the same for the same content.
    std::sort(files.begin(), files.end());

    std::map<std::string, std::vector<std::string>> atlasImages;  // tag -> image paths, sorted
    for (const std::string& path : files) {
      if (IsUnder(path, kAtlasFolder)) {
        // The first folder below the atlas folder is the tag: a remainder of "icons/sword.png"
        // adds an image to the atlas "icons", while "sword.png" and "icons/small/sword.png" are
        // skipped with a warning.
        const std::string inside = path.substr(kAtlasFolder.size() + 1);
        const size_t slash = inside.find('/');
        if (slash == std::string::npos)
          Warn(path + ": skipped; an atlas is a folder of images inside " + std::string(kAtlasFolder) + "/");
        else if (inside.find('/', slash + 1) != std::string::npos)
          Warn(path + ": skipped; atlas folders hold images directly, not in folders of their own");
        else if (!IsImage(path))
          Warn(path + ": skipped; an atlas folder holds only .png and .jpg images");
        else
          atlasImages[inside.substr(0, slash)].push_back(path);
        continue;
      }
      const std::string extension = fs::path(path).extension().string();
      auto type = TypeForExtension(extension);
      if (!type) {
        Warn(path + ": skipped; the packer does not know the extension \"" + extension + "\"");
        continue;
      }
      AddFile(path, *type);
    }
    // Atlases follow the plain files, in order of their tags. From here on items_ keeps its size,
    // which the pointers taken by later stages depend on.
    for (const auto& [tag, images] : atlasImages) AddAtlas(tag, images);
    return Ok();
  }

  // A file that cannot be read gives empty bytes, so the scan can go on and report others. The
  // recorded problem makes ScanContent return false, and the empty asset is not built into a
  // bundle.
  std::vector<uint8_t> ReadContent(const std::string& path) {
    auto bytes = Engine::ReadWholeFile(options_.content / path);
    if (!bytes) Fail(path + ": cannot read it");
    return bytes.value_or(std::vector<uint8_t>{});
  }

  void AddFile(const std::string& path, AssetType type) {
    Item item;
    item.path = item.source = path;
    item.derived = BundleNameForPath(path);
    const std::string asset = AssetNameForPath(path);
    std::vector<uint8_t> bytes = ReadContent(path);
    if (type == AssetType::Texture && IsUnder(path, kSpriteFolder)) {
      // A loose sprite is the whole image, under the texture's own name.
      std::string error;
      // An image of 64 by 32 gets the rect [0, 0, 64, 32]. The sprite refers to the texture by
      // asset name, and both go into the same item and so into the same bundle.
      if (auto texture = Engine::DecodeImage(bytes, error)) {
        Json sprite = {{"texture", asset}, {"rect", {0, 0, texture->width(), texture->height()}}};
        item.assets.push_back({asset, AssetType::Sprite, Bytes(sprite.dump())});
      } else {
        Fail(path + ": the engine cannot read it as a Texture: " + error);
      }
    }
    // Inserted at the front because a sprite may already be there and the file itself has to be
    // the first asset. The bytes are moved away here, so the decoding above must come first.
    item.assets.insert(item.assets.begin(), StoredAsset{asset, type, std::move(bytes)});
    items_.push_back(std::move(item));
  }

  void AddAtlas(const std::string& tag, const std::vector<std::string>& paths) {
    std::vector<AtlasImage> images;
    std::map<std::string, std::string> stems;  // sprite name -> the image that gave it
    for (const auto& path : paths) {
      std::string stem = fs::path(path).stem().string();
      // Sprites are named by the file name without its extension, so "sword.png" and "sword.jpg"
      // in one atlas folder clash. The second is left out and the loop goes on, to find further
      // clashes.
      if (auto [it, fresh] = stems.emplace(stem, path); !fresh) {
        Fail(path + " and " + it->second + " give the atlas \"" + tag + "\" two sprites named \"" + stem + "\"");
        continue;
      }
      images.push_back({stem, ReadContent(path)});
    }
    const std::string folder = std::string(kAtlasFolder) + "/" + tag + "/";
    std::string error;
    auto packed = PackAtlas(images, options_.atlasPadding, error);
    // No item is made for an atlas that cannot be packed; the recorded problem ends the pack after
    // the scan.
    if (!packed) {
      Fail(folder + ": cannot pack the atlas: " + error);
      return;
    }
    const std::string path = AtlasPath(tag);
    // The packed page gets the name of an image beside the atlas folder. A content file at that
    // path would have been skipped by the scan, as it lies directly in the atlas folder.
    const std::string page = AssetNameForPath(std::string(kAtlasFolder) + "/" + tag + ".png");
    Json sprites = Json::array();
    for (const auto& sprite : packed->sprites)
      sprites.push_back({{"name", sprite.name},
                         {"rect", {sprite.rect.x, sprite.rect.y, sprite.rect.width, sprite.rect.height}}});
    Json atlas = {{"tag", tag}, {"texture", page}, {"sprites", sprites}};
    Item item;
    item.path = path;
    item.source = folder;
    item.derived = BundleNameForPath(path);
    // The description goes in before the page, since NeedAtlas parses the first asset to look up
    // sprite names.
    item.assets.push_back({AssetNameForPath(path), AssetType::SpriteAtlas, Bytes(atlas.dump())});
    item.assets.push_back({page, AssetType::Texture, std::move(packed->png)});
    // An index rather than a pointer, because items_ is still growing and may move its elements.
    // It is taken before the push_back, when the size equals the index the new item will get.
    atlasByTag_[tag] = items_.size();
    items_.push_back(std::move(item));
  }

  // --- Bundles -------------------------------------------------------------------------------

  // Every item goes where the loader's walk from its derived name ends.
  bool AssignBundles() {
    // All names are gathered before any item is resolved, since the bundle an item ends in depends
    // on which other names exist.
    NameSet names;
    for (const auto& rule : layout_.bundles)
      if (!rule.perFile) names.insert(BundleNameForFolder(rule.folder));
    for (Item& item : items_) {
      // The matching folders all lead to the same path, so the longest is the deepest, whatever
      // the order in the layout. "Prefabs/ui/a.prefab" matches both "Prefabs" and "Prefabs/ui" and
      // takes the second, 10 characters against 7.
      for (const auto& rule : layout_.bundles)
        if (IsUnder(item.path, rule.folder) && (!item.home || rule.folder.size() > item.home->folder.size()))
          item.home = &rule;
      // An item without a rule, or under a perFile rule, brings its own derived name. The others
      // go by the folder names inserted above.
      if (!item.home || item.home->perFile) names.insert(item.derived);
    }
    // Asset names have to be unique over the whole pack, not just within a bundle. The type is
    // part of the key, so a texture and the sprite made from it may share a name.
    std::map<std::pair<std::string, AssetType>, const Item*> owners;
    for (Item& item : items_) {
      item.bundle = ResolveBundleName(item.derived, names);
      bundles_[item.bundle].items.push_back(&item);
      for (const auto& asset : item.assets)
        if (auto [it, fresh] = owners.emplace(std::pair{asset.name, asset.type}, &item); !fresh)
          Fail(item.source + " and " + it->second->source + " give the same asset name \"" + asset.name +
               "\" (asset names are lower-case)");
    }
    for (size_t i = 0; i < layout_.bundles.size(); ++i) {
      const BundleRule& rule = layout_.bundles[i];
      // A whole-folder rule is judged by whether its bundle came into being, a perFile rule by
      // whether any item has it as home. A rule for "Prefabs" can come out empty although the
      // folder has files, if they all lie in folders with deeper rules.
      const bool holdsSome =
          rule.perFile ? std::any_of(items_.begin(), items_.end(), [&](const Item& item) { return item.home == &rule; })
                       : bundles_.contains(BundleNameForFolder(rule.folder));
      if (!holdsSome)
        Fail("layout bundles[" + std::to_string(i) + "]: the folder \"" + rule.folder + "\" gives " +
             (rule.perFile ? std::string("no bundle") : "bundle " + BundleNameForFolder(rule.folder)) +
             " no file to hold");
    }
    for (size_t i = 0; i < layout_.compress.size(); ++i) {
      const std::string& folder = layout_.compress[i];
      if (std::none_of(items_.begin(), items_.end(), [&](const Item& item) { return IsUnder(item.path, folder); }))
        Fail("layout compress[" + std::to_string(i) + "]: the folder \"" + folder + "\" holds no file to pack");
    }
    // The set the dependency stage checks and resolves names against. The platform bundle is made
    // later and is not in it, so a layout cannot name it as a dependency.
    for (const auto& [name, bundle] : bundles_) bundleNames_.insert(name);
    return Ok();
  }

  // --- Dependencies --------------------------------------------------------------------------

  bool FindDependencies() {
    // Filled before any material is rewritten, so it points at the items that brought the
    // textures, not at those that receive copies.
    std::map<std::string, Item*> textures;  // asset name -> the item holding that texture
    for (Item& item : items_)
      for (const auto& asset : item.assets)
        if (asset.type == AssetType::Texture) textures[asset.name] = &item;

    for (Item& item : items_) {
      StoredAsset& asset = item.assets.front();
      if (asset.type == AssetType::ObjectTemplate) ScanTemplate(item, asset);
      if (asset.type == AssetType::Material) RewriteMaterial(item, asset, textures);
    }
    for (const auto& [name, extras] : layout_.dependencies) {
      // The layout has to give exact bundle names here. They are not resolved the way names in
      // templates are, so a name that merely leads to a bundle is a problem.
      if (!bundleNames_.contains(name)) {
        Fail("layout dependencies: \"" + name + "\" is not a bundle of this pack");
        continue;
      }
      for (const auto& extra : extras) {
        if (!bundleNames_.contains(extra))
          Fail("layout dependencies." + name + ": \"" + extra + "\" is not a bundle of this pack");
        else if (extra != name)
          bundles_[name].dependencies.insert(extra);
      }
    }
    // Merged when all items have been looked at. References within one bundle are dropped, so no
    // bundle depends on itself.
    for (const Item& item : items_)
      for (const auto& dependency : item.dependencies)
        if (dependency != item.bundle) bundles_[item.bundle].dependencies.insert(dependency);
    return Ok();
  }

  // Atlas sprites and bundle assets named by a template's fields.
  void ScanTemplate(Item& item, const StoredAsset& asset) {
    // The third argument turns exceptions off, so broken JSON comes back as a discarded value.
    Json document = Json::parse(Text(asset.bytes), nullptr, false);
    if (document.is_discarded()) return;  // the asset check reports it
    // An explicit stack instead of recursion, so deeply nested templates do not use up the call
    // stack. The pointers stay valid because the document is not changed during the walk.
    std::vector<const Json*> pending{&document};
    while (!pending.empty()) {
      const Json& value = *pending.back();
      pending.pop_back();
      if (value.is_object()) {
        // A reference counts when both members are strings in the same object; an "atlas" without
        // a "sprite" adds nothing. One object may name an atlas sprite and a bundle asset
        // together.
        auto atlas = value.find("atlas"), sprite = value.find("sprite");
        if (atlas != value.end() && atlas->is_string() && sprite != value.end() && sprite->is_string())
          NeedAtlas(item, atlas->get<std::string>(), sprite->get<std::string>());
        auto bundle = value.find("bundle"), named = value.find("asset");
        if (bundle != value.end() && bundle->is_string() && named != value.end() && named->is_string())
          NeedBundleAsset(item, bundle->get<std::string>(), named->get<std::string>());
      }
      // Covers objects and arrays alike; for an object the loop yields the member values. Objects
      // that held a reference are searched further as well.
      if (value.is_structured())
        for (const auto& child : value) pending.push_back(&child);
    }
  }

  void NeedAtlas(Item& item, const std::string& tag, const std::string& sprite) {
    auto found = atlasByTag_.find(tag);
    // An unknown atlas is a warning and adds no dependency, since there is no bundle to depend on.
    if (found == atlasByTag_.end()) {
      Warn(item.source + ": names the atlas \"" + tag + "\", which this content does not hold");
      return;
    }
    const Item& atlas = items_[found->second];
    // Added before the sprite is looked up, so a misspelled sprite still leaves the atlas bundle
    // as a dependency and costs just a warning.
    item.dependencies.insert(atlas.bundle);
    // Parsed without turning exceptions off, since this text was produced by AddAtlas itself and
    // is valid JSON.
    const Json stored = Json::parse(Text(atlas.assets.front().bytes));
    const auto& sprites = stored["sprites"];
    if (std::none_of(sprites.begin(), sprites.end(), [&](const Json& s) { return s["name"] == sprite; }))
      Warn(item.source + ": the atlas \"" + tag + "\" has no sprite \"" + sprite + "\"");
  }

  void NeedBundleAsset(Item& item, const std::string& bundleName, const std::string& assetName) {
    // The same walk that placed the items, now over the bundles that really exist, so a template's
    // name ends at the bundle that holds its file. An empty result means that no bundle fits.
    const std::string bundle = ResolveBundleName(bundleName, bundleNames_);
    if (bundle.empty()) {
      Warn(item.source + ": names the bundle \"" + bundleName + "\", which this pack does not make");
      return;
    }
    item.dependencies.insert(bundle);
    const auto& held = bundles_[bundle].items;
    // Compares the name alone, as a template's reference carries no type, and leaves the case of
    // the name as the template wrote it.
    const bool holds = std::any_of(held.begin(), held.end(), [&](const Item* other) {
      return std::any_of(other->assets.begin(), other->assets.end(),
                         [&](const StoredAsset& a) { return a.name == assetName; });
    });
    if (!holds) Warn(item.source + ": bundle " + bundle + " holds no asset \"" + assetName + "\"");
  }

  // Texture names become asset names. A material finds its textures in its own
  // bundle only, so a texture of another bundle is copied into the material's.
  void RewriteMaterial(Item& item, StoredAsset& asset, const std::map<std::string, Item*>& textures) {
    // The last argument lets the parser skip comments. A material that does not parse, or has no
    // "textures" object, goes on unchanged to CheckAssets.
    Json material = Json::parse(Text(asset.bytes), nullptr, false, true);
    if (!material.is_object() || !material.contains("textures") || !material["textures"].is_object()) return;
    bool changed = false;
    // Gathered apart and appended after the loop: `asset` refers to an element of item.assets, and
    // a push_back could move that vector's storage while it is still in use.
    std::vector<StoredAsset> copies;
    for (auto& [property, value] : material["textures"].items()) {
      if (!value.is_string()) continue;
      const std::string named = value.get<std::string>();
      // The name is tried as an asset name first, then as a content path turned into one. Both
      // forms end at found->first, the name stored in the bundle.
      auto found = textures.find(AsciiLower(named));
      if (found == textures.end()) found = textures.find(AssetNameForPath(named));
      if (found == textures.end()) {
        Fail(item.source + ": the texture \"" + named + "\" of " + property + " is not in the content");
        continue;
      }
      const Item& holder = *found->second;
      if (holder.bundle != item.bundle) {
        Warn(item.source + ": its texture " + holder.source + " lives in bundle " + holder.bundle +
             "; a copy goes into " + item.bundle + " (a material finds textures in its own bundle only)");
        // The type is compared as well, so the sprite of the same name that a loose image carries
        // is not copied along.
        for (const auto& texture : holder.assets)
          if (texture.type == AssetType::Texture && texture.name == found->first) copies.push_back(texture);
      }
      // The text is written anew only if a name really changed; otherwise the bundle gets the
      // file's own bytes, with their comments and layout.
      if (value != found->first) {
        value = found->first;
        changed = true;
      }
    }
    if (changed) asset.bytes = Bytes(material.dump());
    for (auto& copy : copies) item.assets.push_back(std::move(copy));  // after the last use of `asset`
  }

  // --- Checks and bundle bytes ---------------------------------------------------------------

  // Every asset must be one the engine can read, found the way its bundle finds
  // textures: a broken asset fails the pack, not the player's start.
  bool CheckAssets() {
    for (const auto& [name, bundle] : bundles_) {
      // Limited to the textures of this bundle, copies included, so a material whose texture did
      // not reach its bundle is noticed here. Two copies under one name hold the same bytes, so it
      // does not matter which one stays.
      std::map<std::string, const StoredAsset*> textureBytes;
      for (const Item* item : bundle.items)
        for (const auto& asset : item->assets)
          if (asset.type == AssetType::Texture) textureBytes[asset.name] = &asset;
      std::map<std::string, std::shared_ptr<Engine::Texture2D>> decoded;
      Engine::AssetDecodeContext context;
      context.findTexture = [&](const std::string& textureName) -> std::shared_ptr<Engine::Texture2D> {
        if (auto it = decoded.find(textureName); it != decoded.end()) return it->second;
        auto it = textureBytes.find(textureName);
        if (it == textureBytes.end()) return nullptr;
        std::string ignored;
        // The result is stored even when it is null, so a broken image is tried once for all
        // materials that use it. Its error text is dropped here because the loop below decodes the
        // texture as an asset of its own and reports it.
        return decoded[textureName] = Engine::DecodeImage(it->second->bytes, ignored);
      };
      for (const Item* item : bundle.items) {
        for (const auto& asset : item->assets) {
          // Set anew before each decode, so that messages made from the context name the right
          // asset.
          context.source = "AssetBundle '" + name + "', asset '" + asset.name + "'";
          std::string error;
          if (!Engine::DecodeAsset(asset.type, asset.bytes, asset.name, context, error))
            Fail(item->source + ": the engine cannot read it as " + Engine::AssetTypeName(asset.type) + ": " + error);
        }
      }
    }
    return Ok();
  }

  bool BuildBundles() {
    // Filled in the order of the bundle names, for the manifest that is built after the loop.
    std::vector<std::pair<std::string, std::vector<std::string>>> listed;
    for (const auto& [name, bundle] : bundles_) {
      std::vector<const StoredAsset*> assets;
      // An asset does not know its folder, so the choice is noted by address while the item is at
      // hand. A copied texture goes by the folder of the material that brought it.
      std::set<const StoredAsset*> compressed;
      for (const Item* item : bundle.items)
        for (const auto& asset : item->assets) {
          assets.push_back(&asset);
          if (IsInCompressedFolder(layout_, item->path)) compressed.insert(&asset);
        }
      auto key = [](const StoredAsset* a) { return std::tie(a->name, a->type); };
      // Sorting by name and type makes the bundle independent of the order of its items, and
      // brings duplicates side by side, as std::unique needs.
      std::sort(assets.begin(), assets.end(), [&](auto* a, auto* b) { return key(a) < key(b); });
      // Two materials of a bundle may have brought copies of the same texture.
      assets.erase(std::unique(assets.begin(), assets.end(), [&](auto* a, auto* b) { return key(a) == key(b); }),
                   assets.end());
      Engine::AssetBundleWriter writer(name);
      PackedBundle packed;
      packed.name = name;
      for (const StoredAsset* asset : assets) {
        writer.Add(asset->name, asset->type, asset->bytes,
                   compressed.contains(asset) ? Engine::AssetEncoding::Zstd : Engine::AssetEncoding::Stored);
        // After the sort, assets of one name are neighbours, so comparing with the last entry is
        // enough to list a texture and its sprite once.
        if (packed.assets.empty() || packed.assets.back() != asset->name) packed.assets.push_back(asset->name);
      }
      // The bytes stay in plan_ for PlanDataFiles and the writer; the reference holds, since
      // adding to a std::map does not move its other elements.
      const std::vector<uint8_t>& bytes = plan_.bundleBytes[name] = writer.Write();
      packed.length = bytes.size();
      packed.dependencies.assign(bundle.dependencies.begin(), bundle.dependencies.end());
      listed.emplace_back(name, packed.dependencies);
      std::string line = "bundle " + name + ": " + PackCount(packed.assets.size(), "asset") + ", " + PackCount(packed.length, "byte");
      if (const auto& report = writer.compression(); report.assets > 0) {
        result_.compression.assets += report.assets;
        result_.compression.unpackedBytes += report.unpackedBytes;
        result_.compression.storedBytes += report.storedBytes;
        line += ", " + PackCount(report.assets, "asset") + " compressed";
      }
      for (size_t i = 0; i < packed.dependencies.size(); ++i)
        line += (i == 0 ? ", depends on " : ", ") + packed.dependencies[i];
      Engine::Log::Info(line);
      result_.bundles.push_back(std::move(packed));
    }

    // Made after the loop because it needs the dependencies of all application bundles. The
    // platform bundle that carries it is not listed in it.
    const std::string manifest = Engine::AssetBundleManifest::Create(listed)->ToJson();
    Engine::AssetBundleWriter platform{std::string(kPlatformBundle)};
    platform.Add(std::string(kManifestAsset), AssetType::Manifest, manifest);
    PackedBundle packed;
    packed.name = kPlatformBundle;
    packed.assets = {std::string(kManifestAsset)};
    packed.length = (plan_.bundleBytes[packed.name] = platform.Write()).size();
    Engine::Log::Info("bundle " + packed.name + ": the manifest of " + PackCount(listed.size(), "bundle") + ", " +
                      PackCount(packed.length, "byte"));
    // The percentage is a whole number, rounded down: 1000 bytes stored in 300 save 700, which is
    // 100 * 700 / 1000 = 70.
    if (const auto& saved = result_.compression; saved.assets > 0)
      Engine::Log::Info("compression: " + PackCount(saved.assets, "asset") + " of " +
                        PackCount(saved.unpackedBytes, "byte") + " stored in " + PackCount(saved.storedBytes, "byte") +
                        ", " + std::to_string(saved.unpackedBytes - saved.storedBytes) + " saved (" +
                        std::to_string(100 * (saved.unpackedBytes - saved.storedBytes) / saved.unpackedBytes) + "%)");
    else if (!layout_.compress.empty())
      Engine::Log::Info("compression: no asset of the compress folders shrinks; all are stored as they are");
    // Being first in the result, it is also the first bundle PlanDataFiles hands out, so a leading
    // data file that takes everything begins with it.
    result_.bundles.insert(result_.bundles.begin(), std::move(packed));  // "Android" sorts before "app/"
    return Ok();
  }

  // --- Data files ----------------------------------------------------------------------------

  static std::string Replace(std::string text, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so a replacement that itself contains `from`
    // cannot keep the loop running.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  }

  bool PlanDataFiles() {
    // Each part repeats the prefix, so it counts against maxSize in each of them.
    const int64_t prefix = layout_.keyLength;
    std::vector<std::string> left;  // bundle names in pack order, not yet in a data file
    for (const auto& bundle : result_.bundles) left.push_back(bundle.name);
    std::set<std::string> fileNames;

    for (size_t r = 0; r < layout_.dataFiles.size(); ++r) {
      const DataFileRule& rule = layout_.dataFiles[r];
      const std::string where = "layout dataFiles[" + std::to_string(r) + "]";
      bool patternsMatch = true;
      // Patterns are tested against all bundles, not against those left. That separates a pattern
      // that fits nothing from one whose bundles an earlier data file has already taken.
      for (const auto& pattern : rule.bundles)
        if (std::none_of(result_.bundles.begin(), result_.bundles.end(),
                         [&](const PackedBundle& b) { return MatchesBundlePattern(pattern, b.name); })) {
          Fail(where + ": the pattern \"" + pattern + "\" matches no bundle");
          patternsMatch = false;
        }
      std::vector<std::string> taken;
      // Takes the matching bundles out of `left`, so the order of the rules decides: the first
      // data file that matches a bundle gets it, and none lands in two.
      std::erase_if(left, [&](const std::string& name) {
        const bool match = rule.bundles.empty() || std::any_of(rule.bundles.begin(), rule.bundles.end(),
                                                               [&](const auto& p) { return MatchesBundlePattern(p, name); });
        if (match) taken.push_back(name);
        return match;
      });
      // A rule without patterns may come out empty and is then just not written. With patterns it
      // is a problem, unless a pattern without a match has already been reported for it.
      if (taken.empty()) {
        if (rule.bundles.empty())
          Engine::Log::Info("data file " + rule.file + ": no bundle left for it, not written");
        else if (patternsMatch)
          Fail(where + " (\"" + rule.file + "\") gets no bundle: earlier data files take every bundle it names");
        continue;
      }
      // Split greedily at maxSize; a part always takes at least one bundle.
      std::vector<PlannedDataFile> parts(1);
      int64_t size = prefix;
      for (const auto& name : taken) {
        const int64_t length = static_cast<int64_t>(plan_.bundleBytes[name].size());
        // With a prefix of 16, a maxSize of 1000 and bundles of 600, 300 and 200 bytes, the first
        // part grows to 616 and then 916. Adding 200 would make 1116, so a second part starts and
        // holds 216. The test for an empty part lets an oversized bundle in.
        if (rule.maxSize > 0 && !parts.back().bundles.empty() && size + length > rule.maxSize) {
          parts.emplace_back();
          size = prefix;
        }
        if (rule.maxSize > 0 && prefix + length > rule.maxSize)
          Warn("bundle " + name + " (" + std::to_string(length) + " bytes) alone is larger than maxSize of " +
               rule.file + "; it gets a data file of its own");
        parts.back().bundles.push_back(name);
        size += length;
      }
      for (size_t n = 0; n < parts.size(); ++n) {
        // The part number counts from 0, also when nothing was split, so "res{n}.dat" gives
        // res0.dat for a single part.
        std::string file = Replace(Replace(rule.file, "{version}", options_.version), "{n}", std::to_string(n));
        // Checked after the replacement, since the release version may bring a slash into a name
        // that was plain in the layout.
        if (file.find_first_of("/\\") != std::string::npos || file == "." || file == "..")
          Fail(where + ": the file name \"" + file + "\" is not a plain file name");
        else if (!fileNames.insert(file).second)
          Fail(where + ": the data file \"" + file + "\" is named twice");
        parts[n].file.file = file;
        parts[n].file.remote = rule.remote;
        plan_.dataFiles.push_back(std::move(parts[n]));
      }
    }
    // Leaving a bundle out would give a release whose manifest names something no data file holds,
    // so each leftover fails the pack.
    for (const auto& name : left) Fail("bundle " + name + " matches no data file of the layout");
    return Ok();
  }

  const PackOptions& options_;
  PackLayout layout_;
  std::vector<Item> items_;  // sorted by path, atlases last; never resized after the scan
  // Atlas tag to index in items_; a tag whose atlas could not be packed has no entry.
  std::map<std::string, size_t> atlasByTag_;
  std::map<std::string, Bundle> bundles_;  // by name
  NameSet bundleNames_;                    // the application bundles
  PackPlan plan_;
  PackResult result_;
  PackWriter writer_;  // after result_, which it reports into
};

}  // namespace

// The pointer leads into `bundles` and holds until that vector changes. The result is null for an
// unknown name, and for any name after a failed pack, whose bundles are cleared.
const PackedBundle* PackResult::FindBundle(std::string_view name) const {
  for (const auto& bundle : bundles)
    if (bundle.name == name) return &bundle;
  return nullptr;
}

// Each call gets a job of its own, so no state passes from one pack to the next.
PackResult PackRelease(const PackOptions& options) { return PackJob(options).Run(); }

}  // namespace Velmora::Tools
