/*
 * Maps the update manifest and its list entries to and from JSON through the to_json and from_json
 * functions that nlohmann's library finds by argument type. Reading first requires an object, then
 * hands each member to the Read overload that fits the field's type; the manifest's list leads
 * back into the item's from_json for each entry. Writing builds an object, with the Value helpers
 * turning std::nullopt into null. The first member that cannot be read throws, and the fields read
 * before it keep their new values.
 */
#include "update/AutoUpdateConfig.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

namespace App {
namespace {

using nlohmann::json;

// Needed because find() on an array, a string or a number just reports "not found": without this
// test such a value would read as a record made of initial values.
void RequireObject(const json& value, const char* what) {
  if (!value.is_object())
    throw json::type_error::create(302, std::string(what) + " must be an object, but is " + value.type_name(),
                                   &value);
}

// Each reader leaves `field` alone when `name` is missing; names compare exactly.
void Read(const json& object, const char* name, std::optional<std::string>& field) {
  const auto member = object.find(name);
  if (member == object.end()) return;
  // Null clears even an initial value: a missing "tag" stays "_", while "tag": null becomes
  // std::nullopt.
  if (member->is_null()) {
    field.reset();
  } else {
    field = member->get<std::string>();  // type_error for anything but a string
  }
}

// Goes through the optional overload, seeded with the current text, so a missing member changes
// nothing and null gives an empty string instead of a type_error.
void Read(const json& object, const char* name, std::string& field) {
  std::optional<std::string> text = field;
  Read(object, name, text);
  field = text.value_or("");
}

// Null is an error here, as are 0 and 1: get<bool>() takes only true and false.
void Read(const json& object, const char* name, bool& field) {
  const auto member = object.find(name);
  if (member != object.end()) field = member->get<bool>();
}

// Whole numbers only: get<int32_t>() would truncate 3.5 and wrap 5,000,000,000.
void Read(const json& object, const char* name, int32_t& field) {
  const auto member = object.find(name);
  if (member == object.end()) return;
  if (!member->is_number_integer())
    throw json::type_error::create(302, std::string("\"") + name + "\" must be a whole number, but is " +
                                            member->type_name(),
                                   &*member);
  // The parser keeps non-negative numbers as unsigned, so each kind is compared in its own type.
  // Read as int64_t, 18446744073709551615 would turn into -1 and pass.
  const bool fits = member->is_number_unsigned()
                        ? member->get<uint64_t>() <= uint64_t{std::numeric_limits<int32_t>::max()}
                        : member->get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                              member->get<int64_t>() <= std::numeric_limits<int32_t>::max();
  if (!fits)
    throw json::out_of_range::create(406, std::string("\"") + name + "\" does not fit 32 bits: " + member->dump(),
                                     &*member);
  field = static_cast<int32_t>(member->get<int64_t>());
}

// Whole numbers are accepted too, so 1 reads as 1.0. The range is not tested here.
void Read(const json& object, const char* name, std::optional<double>& field) {
  const auto member = object.find(name);
  if (member == object.end()) return;
  if (member->is_null()) {
    field.reset();
    return;
  }
  if (!member->is_number())
    throw json::type_error::create(302, std::string("\"") + name + "\" must be a number, but is " +
                                            member->type_name(),
                                   &*member);
  field = member->get<double>();
}

template <class T>
void Read(const json& object, const char* name, std::optional<std::vector<T>>& field) {
  const auto member = object.find(name);
  if (member == object.end()) return;
  if (member->is_null()) {
    field.reset();
    return;
  }
  if (!member->is_array())
    throw json::type_error::create(302, std::string("\"") + name + "\" must be an array, but is " +
                                            member->type_name(),
                                   &*member);
  // Each entry is converted by its own type's rules, so one bad entry (a null among the words,
  // say) throws for the whole list, before `field` is assigned.
  field = member->get<std::vector<T>>();
}

// Null is written rather than the member left out, since a missing "tag" would read back as "_"
// instead of std::nullopt.
json Value(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }
json Value(const std::optional<double>& number) { return number ? json(*number) : json(nullptr); }

// An empty list is written as [], which stays distinct from null, the form for no list.
template <class T>
json Value(const std::optional<std::vector<T>>& list) {
  return list ? json(*list) : json(nullptr);
}

}  // namespace

void to_json(json& out, const AutoUpdateItem& item) {
  out = json::object();
  out["file"] = Value(item.file);
  out["size"] = item.size;
  out["ver"] = Value(item.ver);
  out["remote"] = item.remote;
  if (!item.sha256.empty()) out["sha256"] = item.sha256;
  if (!item.desSha256.empty()) out["desSha256"] = item.desSha256;
}

// List entries are read into fresh items, so a missing member ends up with the initial value from
// the header.
void from_json(const json& in, AutoUpdateItem& item) {
  RequireObject(in, "a list entry");
  Read(in, "file", item.file);
  Read(in, "size", item.size);
  Read(in, "ver", item.ver);
  Read(in, "remote", item.remote);
  Read(in, "sha256", item.sha256);
  Read(in, "desSha256", item.desSha256);
}

// The json object sorts its members by name, so the order of these lines does not show in the
// written text.
void to_json(json& out, const AutoUpdateConfig& config) {
  out = json::object();
  out["version"] = Value(config.version);
  out["list"] = Value(config.list);
  out["downloadRoot"] = Value(config.downloadRoot);
  out["updateURL"] = Value(config.updateURL);
  out["tag"] = Value(config.tag);
  out["words"] = Value(config.words);
  out["identifier"] = Value(config.identifier);
  out["tip"] = Value(config.tip);
  out["expires"] = Value(config.expires);
  out["rollout"] = Value(config.rollout);
}

// Missing members leave `config` as it was, so pass a fresh record: one already filled would keep
// old values among the new ones.
void from_json(const json& in, AutoUpdateConfig& config) {
  RequireObject(in, "the update manifest");
  Read(in, "version", config.version);
  Read(in, "list", config.list);
  Read(in, "downloadRoot", config.downloadRoot);
  Read(in, "updateURL", config.updateURL);
  Read(in, "tag", config.tag);
  Read(in, "words", config.words);
  Read(in, "identifier", config.identifier);
  Read(in, "tip", config.tip);
  Read(in, "expires", config.expires);
  Read(in, "rollout", config.rollout);
}

}  // namespace App
