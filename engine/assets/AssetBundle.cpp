/*
 * Opens bundles from a file range or a buffer, checks their tables, and turns stored assets into
 * objects on demand. Both loaders build a Source and hand it to Open, which lists a bundle only
 * after its whole table has passed. Asset requests end in Take, which answers from the bundle's
 * cache or reads, unpacks, decodes and registers the asset; decoding may call back into the same
 * bundle. Unload moves a bundle to a closed list, which a later Open or UnloadAllAssetBundles
 * empties when no Take is running. The lists and the call counter have no lock, so calls must come
 * from one thread.
 */
#include "engine/assets/AssetBundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "engine/assets/AssetDecoder.h"
#include "engine/assets/AssetStore.h"
#include "engine/assets/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Log.h"
#include "engine/scene/Time.h"

namespace Engine {

namespace {

constexpr uint8_t kMagic[4] = {'V', 'M', 'A', 'B'};
// A table larger than this is damage, not a bundle (it would be over a million assets).
constexpr uint64_t kMaxTableLength = 64ull << 20;
// The smallest table entry: u16 name length, empty name, u8 type, u64 offset, u64 length
// (and in version 2, u8 encoding and u64 unpacked length).
constexpr uint64_t kMinEntrySize = 2 + 1 + 8 + 8;
constexpr uint64_t kEncodingFieldsSize = 1 + 8;

// Assembled byte by byte, so neither the host's byte order nor the pointer's alignment matters:
// bytes 34 12 (hex) give 0x1234.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t U64(const uint8_t* p) { return static_cast<uint64_t>(U32(p)) | (static_cast<uint64_t>(U32(p + 4)) << 32); }

// One descriptor per data file, shared by every bundle opened from it, so a
// data file holding hundreds of bundles costs one descriptor.
struct FileHandle {
  int fd = -1;
  // Device and inode together identify the open file, so LoadFromFile can tell whether the path
  // still leads to it.
  dev_t device = 0;
  ino_t inode = 0;
  ~FileHandle() {
    if (fd >= 0) ::close(fd);
  }
};

// Keyed by path text. The weak pointers keep nothing open: the descriptor closes when the last
// Source using it goes away.
std::map<std::string, std::weak_ptr<FileHandle>>& OpenFiles() {
  static auto* files = new std::map<std::string, std::weak_ptr<FileHandle>>();
  return *files;
}

}  // namespace

// Where a bundle's bytes come from: a range of a file read with pread (never
// mapped, so opening costs only the table), or a buffer. Offsets are from the
// bundle's start; `available` is how many bytes exist from there.
struct AssetBundle::Source {
  std::shared_ptr<FileHandle> file;  // null for a buffer
  uint64_t base = 0;
  std::vector<uint8_t> bytes;
  uint64_t available = 0;

  // Reads exactly out.size() bytes at `offset`; false when they cannot be read.
  bool Read(uint64_t offset, std::span<uint8_t> out) const {
    // Subtracts rather than adding offset and size, which could wrap around. With 100 bytes
    // available, offset 90 and 20 bytes wanted, 20 > 10 refuses the read.
    if (offset > available || out.size() > available - offset) return false;
    if (!file) {
      if (!out.empty()) std::memcpy(out.data(), bytes.data() + offset, out.size());
      return true;
    }
    const uint64_t at = base + offset;
    size_t done = 0;
    while (done < out.size()) {
      // pread may return less than was asked for, so the loop goes on from `done`; each request is
      // capped at 1 GiB.
      size_t chunk = std::min<size_t>(out.size() - done, size_t{1} << 30);
      ssize_t n = ::pread(file->fd, out.data() + done, chunk, static_cast<off_t>(at + done));
      // A signal interrupted the call before any data arrived; nothing was consumed, so the same
      // range is tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;  // the file shrank under us
      done += static_cast<size_t>(n);
    }
    return true;
  }
};

namespace {

// The engine's open bundles. Never destroyed (objects must not die during static destruction).
std::vector<std::unique_ptr<AssetBundle>>& OpenBundles() {
  static auto* bundles = new std::vector<std::unique_ptr<AssetBundle>>();
  return *bundles;
}
// Unloaded bundles are freed only when no bundle call is under way, so an
// Unload reached from inside one of the bundle's own calls (an atlas request
// answered at once, which may also open other bundles) never frees the object
// under that call.
std::vector<std::unique_ptr<AssetBundle>>& ClosedBundles() {
  static auto* bundles = new std::vector<std::unique_ptr<AssetBundle>>();
  return *bundles;
}
int callsUnderWay = 0;
// Counts rather than flags, because a decode can load further assets and so nest one Take inside
// another; the count is zero again only when the outermost one returns.
struct CallUnderWay {
  CallUnderWay() { ++callsUnderWay; }
  ~CallUnderWay() { --callsUnderWay; }
  CallUnderWay(const CallUnderWay&) = delete;
  CallUnderWay& operator=(const CallUnderWay&) = delete;
};
void FreeClosedBundles() {
  if (callsUnderWay == 0) ClosedBundles().clear();
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

AssetBundle::AssetBundle() : Object(IdSpace::Asset) {}
AssetBundle::~AssetBundle() = default;

AssetBundle* AssetBundle::LoadFromFile(const std::filesystem::path& path, uint32_t crc, uint64_t offset) {
  std::string where = path.string();
  if (offset != 0) where += " at offset " + std::to_string(offset);
  auto fail = [&](const std::string& what) -> AssetBundle* {
    Log::Error("AssetBundle: cannot open " + where + ": " + what);
    return nullptr;
  };

  const std::string key = path.string();
  auto& files = OpenFiles();
  // Also clears the empty slot that the lookup below leaves behind when an earlier open of that
  // path failed.
  std::erase_if(files, [](const auto& entry) { return entry.second.expired(); });
  std::shared_ptr<FileHandle> file = files[key].lock();
  struct stat info {};
  // Looks at the path even when a descriptor is already shared, since the path may now lead to a
  // different file.
  if (::stat(path.c_str(), &info) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return fail("not a regular file");
  // Drops only this reference: bundles opened from the earlier file keep its descriptor and go on
  // reading the bytes their tables describe.
  if (file && (file->device != info.st_dev || file->inode != info.st_ino)) file.reset();  // replaced on disk
  if (!file) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    // The handle owns the descriptor from here on, so the early return below closes it.
    file = std::make_shared<FileHandle>();
    file->fd = fd;
    // Asks the descriptor, not the path, which may have changed since the stat above; size and
    // identity then belong to the file actually opened.
    if (::fstat(fd, &info) != 0) return fail(std::strerror(errno));
    file->device = info.st_dev;
    file->inode = info.st_ino;
    files[key] = file;
  }  // else the path's stat is the open file's (same device and inode)
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  // An offset equal to the size passes here with 0 bytes available, and Open then reports a
  // truncated header.
  if (offset > size)
    return fail("the offset lies past the end of the file (" + std::to_string(size) + " bytes)");
  auto source = std::make_unique<Source>();
  source->file = std::move(file);
  source->base = offset;
  source->available = size - offset;
  return Open(std::move(source), where);
}

AssetBundle* AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes) {
  auto source = std::make_unique<Source>();
  // Must come before the move, which takes the contents out of `bytes`.
  source->available = bytes.size();
  source->bytes = std::move(bytes);
  return Open(std::move(source), "memory");
}

// Checks run from the header inwards, each relying on the ones before it. A failure returns before
// any bundle exists, so the open list is untouched and the Source is released.
AssetBundle* AssetBundle::Open(std::unique_ptr<Source> source, const std::string& where) {
  FreeClosedBundles();
  auto fail = [&](const std::string& what) -> AssetBundle* {
    Log::Error("AssetBundle: cannot open " + where + ": " + what);
    return nullptr;
  };
  const char* extent = where == "memory" ? "the buffer" : "the file";
  const uint64_t available = source->available;

  uint8_t header[kHeaderSize];
  if (available < kHeaderSize || !source->Read(0, header))
    return fail("truncated header (" + std::to_string(available) + " bytes, the header needs " +
                std::to_string(kHeaderSize) + ")");
  if (std::memcmp(header, kMagic, 4) != 0) return fail("bad magic (not a bundle)");
  const uint16_t version = U16(header + 4);
  if (version != kFormatVersion && version != kCompressedFormatVersion)
    return fail("format version " + std::to_string(version) + " is not supported (expected " +
                std::to_string(kFormatVersion) + " or " + std::to_string(kCompressedFormatVersion) + ")");
  const bool hasEncodings = version == kCompressedFormatVersion;
  // Bytes after an entry's name: 1 + 8 + 8 = 17 in version 1, and 17 + 9 = 26 in version 2.
  const uint64_t entryFixedSize = 17 + (hasEncodings ? kEncodingFieldsSize : 0);
  const uint64_t totalLength = U64(header + 8);
  const uint64_t tableLength = U32(header + 16);
  // Tested before the table is allocated, so a damaged length cannot ask for up to 4 GiB.
  if (tableLength > kMaxTableLength)
    return fail("table length " + std::to_string(tableLength) + " exceeds the limit of " +
                std::to_string(kMaxTableLength));
  if (totalLength < kHeaderSize + tableLength)
    return fail("total length " + std::to_string(totalLength) + " is shorter than the header and table (" +
                std::to_string(kHeaderSize + tableLength) + ")");
  // Only a longer total is refused. Bytes after the bundle's end are allowed, as a data file may
  // hold other bundles there.
  if (totalLength > available)
    return fail("total length " + std::to_string(totalLength) + " runs past the end of " + extent + " (" +
                std::to_string(available) + " bytes)");

  std::vector<uint8_t> table(tableLength);
  if (!source->Read(kHeaderSize, table)) return fail("cannot read the table");

  // Walks the table; every read is checked against what is left of it.
  size_t at = 0;
  auto left = [&] { return table.size() - at; };
  auto readName = [&](std::string& out) {
    if (left() < 2) return false;
    const size_t length = U16(table.data() + at);
    at += 2;
    if (left() < length) return false;
    out.assign(reinterpret_cast<const char*>(table.data() + at), length);
    at += length;
    return true;
  };

  std::string bundleName;
  if (!readName(bundleName)) return fail("the bundle name runs past the end of the table");
  if (left() < 4) return fail("the table ends before the asset count");
  const uint64_t count = U32(table.data() + at);
  at += 4;
  // Bounds the count before the reserve below, dividing so that nothing can overflow. In version 1
  // an entry takes at least 19 bytes, so 190 bytes left admit at most 10 assets.
  if (count > left() / (kMinEntrySize + (hasEncodings ? kEncodingFieldsSize : 0)))
    return fail("asset count " + std::to_string(count) + " does not fit in the table (" + std::to_string(left()) +
                " bytes left)");

  const uint64_t dataStart = kHeaderSize + tableLength;
  std::vector<Entry> entries;
  entries.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    Entry entry;
    // Worded only for an error: a sound table of many assets builds no text.
    auto which = [&] { return "asset " + std::to_string(i); };
    auto named = [&] { return which() + " " + Quoted(entry.name); };
    if (!readName(entry.name)) return fail(which() + ": the name runs past the end of the table");
    if (left() < entryFixedSize) return fail(named() + ": the entry runs past the end of the table");
    const uint8_t type = table[at];
    entry.type = static_cast<AssetType>(type);
    entry.offset = U64(table.data() + at + 1);
    entry.length = U64(table.data() + at + 9);
    // Stands for stored assets in both versions; a version 2 entry marked Stored has its own
    // unpacked length field skipped.
    entry.unpackedLength = entry.length;
    if (hasEncodings) {
      const uint8_t encoding = table[at + 17];
      if (encoding > static_cast<uint8_t>(AssetEncoding::Zstd))
        return fail(named() + ": unknown encoding " + std::to_string(encoding));
      entry.encoding = static_cast<AssetEncoding>(encoding);
      if (entry.encoding != AssetEncoding::Stored) entry.unpackedLength = U64(table.data() + at + 18);
    }
    at += entryFixedSize;
    // Take puts this name into its messages without a null test, so types without a name must not
    // get past here.
    if (!AssetTypeName(entry.type)) return fail(named() + ": unknown asset type " + std::to_string(type));
    // The second test keeps the subtraction in the third from wrapping. With a total of 1000, an
    // entry at 900 may hold 100 bytes but not 101; an empty asset at exactly 1000 is accepted.
    if (entry.offset < dataStart || entry.offset > totalLength || entry.length > totalLength - entry.offset)
      return fail(named() + ": data at " + std::to_string(entry.offset) + " (+" + std::to_string(entry.length) +
                  ") lies outside the data region [" + std::to_string(dataStart) + ", " +
                  std::to_string(totalLength) + "]");
    // Refused at opening, so no later load tries to unpack an asset to a size beyond the limit.
    if (entry.unpackedLength > kMaxUnpackedAssetLength)
      return fail(named() + ": unpacked length " + std::to_string(entry.unpackedLength) + " exceeds the limit of " +
                  std::to_string(kMaxUnpackedAssetLength));
    entries.push_back(std::move(entry));
  }
  // Entries must fill the table exactly; leftover bytes mean the count and the table length
  // disagree.
  if (left() != 0) return fail(std::to_string(left()) + " bytes follow the last entry of the table");

  if (FindLoaded(bundleName))
    return fail("a bundle named " + Quoted(bundleName) + " is already open");

  // The constructor is private, which std::make_unique could not reach.
  std::unique_ptr<AssetBundle> bundle(new AssetBundle());
  bundle->name = std::move(bundleName);
  bundle->source_ = std::move(source);
  bundle->totalLength_ = totalLength;
  bundle->entries_ = std::move(entries);
  // Equal keys in a multimap keep their insertion order, so entries sharing a name stay in table
  // order.
  for (size_t i = 0; i < bundle->entries_.size(); ++i) bundle->byName_.emplace(bundle->entries_[i].name, i);
  AssetBundle* opened = bundle.get();
  // The list becomes the owner; callers get a plain pointer that does not keep the bundle alive.
  OpenBundles().push_back(std::move(bundle));
  return opened;
}

std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() {
  std::vector<AssetBundle*> bundles;
  for (const auto& bundle : OpenBundles()) bundles.push_back(bundle.get());
  return bundles;
}

AssetBundle* AssetBundle::FindLoaded(std::string_view bundleName) {
  for (const auto& bundle : OpenBundles())
    if (bundle->name == bundleName) return bundle.get();
  return nullptr;
}

// Each Unload takes its bundle off the list, which is what ends the loop. Working from the back
// avoids shifting the rest.
void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
  while (!OpenBundles().empty()) OpenBundles().back()->Unload(unloadAllObjects);
  FreeClosedBundles();
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  // Views into entries_, whose strings do not move during the loop. A name used by several types
  // is listed once, at its first place.
  std::set<std::string_view> seen;
  for (const Entry& entry : entries_)
    if (seen.insert(entry.name).second) names.push_back(entry.name);
  return names;
}

bool AssetBundle::Contains(std::string_view assetName) const { return byName_.find(assetName) != byName_.end(); }

std::optional<std::vector<uint8_t>> AssetBundle::ReadBytes(const Entry& entry, std::string* error) const {
  std::string ignored;
  std::string& why = error ? *error : ignored;
  // Set ahead of the outcome, so `error` means something only when the result is nullopt; after a
  // successful read of a stored asset it still holds this text.
  why = "cannot read its bytes";
  // The method is public and an Entry can be filled in by any caller, so the range is checked
  // again before the allocation. source_ is null once the bundle is unloaded.
  if (!source_ || entry.offset > totalLength_ || entry.length > totalLength_ - entry.offset) return std::nullopt;
  std::vector<uint8_t> bytes(entry.length);
  if (!source_->Read(entry.offset, bytes)) return std::nullopt;
  if (entry.encoding == AssetEncoding::Stored) return bytes;
  return UnpackAsset(bytes, entry.unpackedLength, why);
}

std::shared_ptr<Object> AssetBundle::LoadAsset(std::string_view assetName, AssetType type) {
  if (IsDestroyed()) return nullptr;
  // One name may belong to assets of several types; the first in table order with the wanted type
  // wins.
  auto [first, last] = byName_.equal_range(assetName);
  for (auto it = first; it != last; ++it)
    if (entries_[it->second].type == type) return Take(entries_[it->second]);
  return nullptr;
}

std::shared_ptr<Object> AssetBundle::LoadAsset(std::string_view assetName) {
  if (IsDestroyed()) return nullptr;
  auto it = byName_.find(assetName);
  if (it == byName_.end()) return nullptr;
  return Take(entries_[it->second]);
}

std::shared_ptr<Object> AssetBundle::Take(const Entry& entryRef) {
  // Stays for the whole method: if the decode reaches Unload, this object moves to the closed list
  // but is not freed while the code below still uses it.
  CallUnderWay underWay;
  const Entry entry = entryRef;  // the table must not be relied on across the decode, which may reach other code
  auto key = std::make_pair(entry.name, entry.type);
  // Repeated requests share one object, and the entry here keeps it alive until Unload.
  if (auto it = taken_.find(key); it != taken_.end()) {
    if (it->second && !it->second->IsDestroyed()) return it->second;
    taken_.erase(it);  // destroyed by its user: read it again
  }
  const std::string what = "AssetBundle " + Quoted(name) + ": asset " + Quoted(entry.name) + " (" +
                           AssetTypeName(entry.type) + "): ";
  std::string readError;
  auto bytes = ReadBytes(entry, &readError);
  if (!bytes) {
    Log::Error(what + readError);
    return nullptr;
  }

  AssetDecodeContext context;
  context.source = "AssetBundle " + Quoted(name) + ", asset " + Quoted(entry.name);
  // Tests false once the bundle is unloaded, so the two lookups below can tell when it closed
  // during the decode.
  Ref<AssetBundle> self(this);
  context.findTexture = [self](const std::string& textureName) -> std::shared_ptr<Texture2D> {
    return self ? self->LoadAsset<Texture2D>(textureName) : nullptr;
  };
  // A material's shader: a loaded or built-in one, else one of this bundle's shaders.
  context.findShader = [self](const std::string& shaderName) -> std::shared_ptr<Shader> {
    if (auto shader = Shader::Find(shaderName)) return shader;
    if (!self) return nullptr;
    // Walking entries_ stays valid even if a load inside the loop unloads the bundle, because
    // Unload leaves entries_ alone.
    for (const Entry& candidate : self->entries_) {
      if (candidate.type != AssetType::Shader) continue;
      // A shader's own name is known only after decoding and may differ from its asset name, so
      // the bundle's shaders are loaded in turn until one matches. Those tried stay in the cache
      // for the next search.
      auto shader = std::dynamic_pointer_cast<Shader>(self->LoadAsset(candidate.name, AssetType::Shader));
      if (shader && shader->shaderName() == shaderName) return shader;
      if (!self) return nullptr;
    }
    return nullptr;
  };

  std::string error;
  std::shared_ptr<Object> asset = DecodeAsset(entry.type, std::move(*bytes), entry.name, context, error);
  if (!asset) {
    Log::Error(what + (error.empty() ? "cannot be decoded" : error));
    return nullptr;
  }
  // Storing it would refill the cache that Unload has just emptied.
  if (IsDestroyed()) return asset;  // unloaded while decoding: hand it out, keep nothing
  AssetStore::Register(asset);
  taken_[key] = asset;
  return asset;
}

bool AssetBundleRequest::isDone() const { return Time::frameCount() >= readyFrame_; }

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view assetName, AssetType type) {
  auto request = std::make_shared<AssetBundleRequest>();
  // The read and decode happen here, within the call; only the report of completion waits. A
  // request made in frame 41 has readyFrame_ 42, so isDone turns true in frame 42.
  request->asset_ = LoadAsset(assetName, type);
  request->readyFrame_ = Time::frameCount() + 1;
  return request;
}

void AssetBundle::OnDestroyRequested() { Unload(false); }

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  if (IsDestroyed()) return;
  // Comes first, so anything reached from the steps below finds the bundle closed: a nested Unload
  // returns at once and LoadAsset gives nullptr.
  MarkDestroyed();
  // Moved to a local, so the loop does not walk a member that code reached from DestroyAsset could
  // touch.
  auto taken = std::move(taken_);
  taken_.clear();
  if (unloadAllLoadedObjects)
    for (auto& [key, asset] : taken)
      if (asset) AssetStore::DestroyAsset(*asset);
  taken.clear();
  // Lets go of the buffer, or of this bundle's share in the descriptor, which closes with its last
  // user.
  source_.reset();
  byName_.clear();

  auto& open = OpenBundles();
  auto it = std::find_if(open.begin(), open.end(), [this](const auto& bundle) { return bundle.get() == this; });
  if (it != open.end()) {
    // Ownership moves instead of ending, since `this` may still be in use further up the call
    // stack. The erase below then removes only an empty pointer.
    ClosedBundles().push_back(std::move(*it));
    open.erase(it);
  }
}

}  // namespace Engine
