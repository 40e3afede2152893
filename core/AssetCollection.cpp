#include "core/AssetCollection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <optional>
#include <system_error>

#include "core/utils/HashUtil.h"
#include "core/utils/JsonUtil.h"
#include "engine/assets/AssetBundle.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Log.h"

namespace Velmora::Core {
namespace {

using Json = nlohmann::json;

// A value for an error line: short, and safe whatever bytes it holds.
std::string Shown(const Json& value) {
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (text.size() > 40) {
    size_t cut = 37;
    while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    text = text.substr(0, cut) + "...";
  }
  return text;
}

// A whole-number member that must fit a 32-bit signed integer. The stock
// conversion would silently cut 3000000000 or 1.5 down to a wrong offset.
int32_t Int32Member(const Json& object, const char* name) {
  const Json& value = object.at(name);
  if (!value.is_number_integer())
    throw Json::type_error::create(
        302, std::string("\"") + name + "\" must be a whole number, not " + Shown(value), &value);
  const bool fits = value.is_number_unsigned()
                        ? value.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())
                        : value.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                              value.get<int64_t>() <= std::numeric_limits<int32_t>::max();
  if (!fits)
    throw Json::out_of_range::create(
        406, std::string("\"") + name + "\" must fit a 32-bit signed integer, not " + Shown(value), &value);
  return static_cast<int32_t>(value.get<int64_t>());
}

// The whole content of `path`, or the reason it cannot be read.
struct ReadResult {
  std::vector<uint8_t> bytes;
  std::string failure;  // empty on success
};

ReadResult ReadAllBytes(const std::string& path) {
  ReadResult result;
  auto fail = [&](int error) {
    result.failure = "cannot read " + path + ": " + std::system_category().message(error);
    return result;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  // Straight into one buffer of the file's size; the spare byte lets the read
  // that finds the end need no growth. A file that grows meanwhile is still read whole.
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  std::vector<uint8_t>& bytes = result.bytes;
  bytes.resize(regular ? size_t(info.st_size) + 1 : 64 * 1024);
  size_t done = 0;
  for (;;) {
    if (done == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      bytes.clear();
      return fail(error);  // a folder ends up here (EISDIR)
    }
    done += size_t(got);
  }
  ::close(fd);
  bytes.resize(done);
  return result;
}

// Reads the common shape of a describe text straight into a list, as a SAX
// handler for nlohmann-json (see AssetDescribeList::TryFromJsonText). Every
// handler answers false, which stops the parse, at the first thing outside
// that shape: a repeated member, a value of another kind, a number that does
// not fit, a top value that is not an object. Other members are skipped.
class DescribeListReader {
 public:
  explicit DescribeListReader(AssetDescribeList& list) : list_(list) {}

  // Whether the whole text was read: a complete top object and nothing after it.
  bool Done() const { return place_ == Place::Done; }

  bool null() {
    if (place_ == Place::ItemsValue) {  // "items": null is no items
      place_ = Place::Top;
      return true;
    }
    return Skippable();
  }
  bool boolean(bool) { return Skippable(); }
  bool number_float(double, const std::string&) { return Skippable(); }
  bool number_integer(int64_t value) {
    if (place_ != Place::Field) return Skippable();
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max() &&
           TakeNumber(static_cast<int32_t>(value));
  }
  bool number_unsigned(uint64_t value) {
    if (place_ != Place::Field) return Skippable();
    return value <= uint64_t(std::numeric_limits<int32_t>::max()) && TakeNumber(static_cast<int32_t>(value));
  }
  bool string(std::string& value) {
    if (place_ != Place::Field) return Skippable();
    if (field_ != kKey) return false;
    item_.key = std::move(value);
    place_ = Place::Item;
    return true;
  }
  bool binary(Json::binary_t&) { return false; }

  bool start_object(size_t) {
    switch (place_) {
      case Place::Document: place_ = Place::Top; return true;
      case Place::Items:
        item_ = {};
        seen_ = 0;
        place_ = Place::Item;
        return true;
      default: return StartSkipped();
    }
  }
  bool key(std::string& name) {
    if (place_ == Place::Skipped) return true;
    if (place_ == Place::Top) {
      if (name != "items") return SkipNext(Place::Top);
      if (seenItems_) return false;
      seenItems_ = true;
      place_ = Place::ItemsValue;
      return true;
    }
    if (place_ != Place::Item) return false;
    if (name == "key") field_ = kKey;
    else if (name == "off") field_ = kOff;
    else if (name == "len") field_ = kLen;
    else return SkipNext(Place::Item);
    if (seen_ & field_) return false;
    seen_ |= field_;
    place_ = Place::Field;
    return true;
  }
  bool end_object() {
    switch (place_) {
      case Place::Top: place_ = Place::Done; return true;
      case Place::Item:
        if (seen_ != (kKey | kOff | kLen)) return false;
        list_.items.push_back(std::move(item_));
        place_ = Place::Items;
        return true;
      default: return EndSkipped();
    }
  }
  bool start_array(size_t) {
    if (place_ != Place::ItemsValue) return StartSkipped();
    place_ = Place::Items;
    return true;
  }
  bool end_array() {
    if (place_ != Place::Items) return EndSkipped();
    place_ = Place::Top;
    return true;
  }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class Place {
    Document,    // before the top value
    Top,         // in the top object
    ItemsValue,  // the value of "items" comes next
    Items,       // in the items list
    Item,        // in an item
    Field,       // the value of key, off or len comes next
    SkipNext,    // the value of another member comes next; back to after_ when it ends
    Skipped,     // inside that value, depth_ levels deep
    Done,
  };
  static constexpr int kKey = 1, kOff = 2, kLen = 4;

  bool SkipNext(Place after) {
    after_ = after;
    place_ = Place::SkipNext;
    return true;
  }
  // A scalar: fine as the value of another member, or inside one.
  bool Skippable() {
    if (place_ == Place::Skipped) return true;
    if (place_ != Place::SkipNext) return false;
    place_ = after_;
    return true;
  }
  bool StartSkipped() {
    if (place_ == Place::SkipNext) {
      place_ = Place::Skipped;
      depth_ = 1;
      return true;
    }
    if (place_ != Place::Skipped) return false;
    ++depth_;
    return true;
  }
  bool EndSkipped() {
    if (place_ != Place::Skipped) return false;
    if (--depth_ == 0) place_ = after_;
    return true;
  }
  bool TakeNumber(int32_t value) {
    if (field_ == kOff) item_.off = value;
    else if (field_ == kLen) item_.len = value;
    else return false;  // "key" must be a text
    place_ = Place::Item;
    return true;
  }

  AssetDescribeList& list_;
  Place place_ = Place::Document;
  Place after_ = Place::Top;
  size_t depth_ = 0;
  bool seenItems_ = false;
  AssetDescribeItem item_;
  int seen_ = 0;   // the fields of item_ met so far
  int field_ = 0;  // the field whose value comes next
};

// Why the bytes cannot be a describe file, or nullopt when the layout is sound.
std::optional<std::string> LayoutProblem(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return "is empty";
  const size_t keyLength = bytes[0];
  if (bytes.size() < keyLength + 1)
    return "is " + std::to_string(bytes.size()) + " bytes long, shorter than its " +
           std::to_string(keyLength) + "-byte key";
  if (keyLength == 0 && bytes.size() > 1)
    return "has no key but " + std::to_string(bytes.size() - 1) + " bytes of text";
  return std::nullopt;
}

}  // namespace

void to_json(nlohmann::json& json, const AssetDescribeItem& item) {
  json = nlohmann::json{{"key", item.key}, {"off", item.off}, {"len", item.len}};
}

void from_json(const nlohmann::json& json, AssetDescribeItem& item) {
  const Json& key = json.at("key");
  if (!key.is_string())
    throw Json::type_error::create(302, "\"key\" must be a text, not " + Shown(key), &key);
  item.key = key.get<std::string>();
  item.off = Int32Member(json, "off");
  item.len = Int32Member(json, "len");
}

void to_json(nlohmann::json& json, const AssetDescribeList& list) {
  json = nlohmann::json{{"items", list.items}};
}

void from_json(const nlohmann::json& json, AssetDescribeList& list) {
  list.items.clear();
  const auto items = json.find("items");
  if (items == json.end() || items->is_null()) return;
  items->get_to(list.items);
}

bool AssetDescribeList::TryFromJsonText(std::string_view json, AssetDescribeList& list) {
  list.items.clear();
  DescribeListReader reader(list);
  const bool read = Json::sax_parse(json.data(), json.data() + json.size(), &reader) && reader.Done();
  if (!read) list.items.clear();
  return read;
}

std::vector<uint8_t> AssetCollection::FirstKey() {
  const std::string& text = Engine::Settings::Current().describeFirstKey;
  return std::vector<uint8_t>(text.begin(), text.end());
}

void AssetCollection::Startup(const std::vector<std::string>& files, const std::function<void()>& success) {
  for (size_t p = 0; p < files.size(); ++p) {
    RequestDescribeFile(files[p], static_cast<int32_t>(p));
    // Data files list similar numbers of bundles: size the index for all of
    // them once, instead of rehashing 100,000 names as it grows.
    if (p == 0) describes.reserve(describes.size() * files.size());
  }
  if (success) success();
}

Engine::AssetBundle* AssetCollection::Load(const std::string& assetName) {
  const auto found = describes.find(assetName);
  if (found == describes.end()) return nullptr;
  const AssetDescribe& describe = *found->second;
  const AssetDescribeItem& item = describe.items.at(assetName);
  const int64_t offset = int64_t(item.off) + int64_t(describe.key.size());
  if (offset < 0) {
    Engine::Log::ErrorFormat("AssetCollection: {0}{1} places \"{2}\" before the start of the file (off {3})",
                             describe.filename, DesExt, assetName, item.off);
    return nullptr;
  }
  return Engine::AssetBundle::LoadFromFile(describe.filename, 0, uint64_t(offset));
}

void AssetCollection::RequestDescribeFile(const std::string& filename, int32_t priority) {
  ReadResult read = ReadAllBytes(filename + DesExt);
  if (!read.failure.empty()) {
    Engine::Log::Error(filename + " -> " + read.failure);
    return;
  }
  std::shared_ptr<AssetDescribe> describe = Parser(filename, read.bytes);
  if (!describe) return;
  describe->priority = priority;
  files.insert_or_assign(filename, describe);
  for (const auto& [name, item] : describe->items) describes.insert_or_assign(name, describe);
}

std::shared_ptr<AssetDescribe> AssetCollection::Parser(const std::string& filename,
                                                       std::span<const uint8_t> bytes) {
  if (auto problem = LayoutProblem(bytes)) {
    Engine::Log::ErrorFormat("AssetCollection: describe file {0}{1} {2}; its data file serves no bundle",
                             filename, DesExt, *problem);
    return nullptr;
  }
  const size_t keyLength = bytes[0];
  const std::vector<uint8_t> firstKey = FirstKey();

  auto describe = std::make_shared<AssetDescribe>();
  describe->filename = filename;
  describe->key = ReadByteArray(bytes, firstKey, 1, keyLength);

  // The text is descrambled in a copy: the caller's bytes stay as read.
  const std::string text = ReadString(bytes, describe->key, 1 + keyLength, bytes.size() - 1 - keyLength);
  // Only an object can be a describe list; a byte-order mark or leading white
  // space is treated like any other non-object text.
  if (text.empty() || text.front() != '{') {
    // JSON of another shape is a describe file with nothing in it; bytes that
    // are no JSON at all were scrambled with another first key (or damaged).
    const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
    if (!blank && !nlohmann::json::accept(text))
      Engine::Log::ErrorFormat(
          "AssetCollection: describe file {0}{1} does not decode with the describeFirstKey setting (a file "
          "scrambled with another first key, or damaged); its data file serves no bundle",
          filename, DesExt);
    return describe;
  }

  std::shared_ptr<AssetDescribeList> list;
  try {
    list = Utils::JsonUtil::ParseObject<AssetDescribeList>(text);
  } catch (const std::exception& error) {
    // Mapper failures, and a mapper that was never installed: the file stays
    // listed, it just serves no bundle.
    Engine::Log::ErrorFormat("AssetCollection: describe file {0}{1}: {2}", filename, DesExt, error.what());
    return describe;
  }
  if (!list) return describe;
  describe->items.reserve(list->items.size());
  for (AssetDescribeItem& item : list->items) {
    std::string name = item.key;
    describe->items.insert_or_assign(std::move(name), std::move(item));  // a later item of a name wins
  }
  return describe;
}

std::vector<uint8_t> AssetCollection::ReadByteArray(std::span<const uint8_t> bytes,
                                                    std::span<const uint8_t> key, size_t index,
                                                    size_t count) {
  std::vector<uint8_t> result(bytes.begin() + index, bytes.begin() + index + count);
  Utils::HashUtil::XOR(result, key);
  return result;
}

std::string AssetCollection::ReadString(std::span<const uint8_t> bytes, std::span<const uint8_t> key,
                                        size_t index, size_t count) {
  std::string text(reinterpret_cast<const char*>(bytes.data() + index), count);
  Utils::HashUtil::XOR(std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()), key);
  return text;
}

}  // namespace Velmora::Core
