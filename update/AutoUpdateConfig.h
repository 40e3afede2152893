#pragma once
// The update manifest: the one document that describes a release of the app's
// resources (its version, its data files, where to download them, where to ask
// for a newer release, and the texts shown while updating).
//
// Three copies meet in the update flow: the packaged manifest (shipped in the
// packaged folder, plain JSON or its Base64), the installed manifest (saved in
// the data folder after the last successful check) and the remote manifest (the
// update server's answer to the version query). Reading them, the version
// numbers and the merge of file lists are in UpdateManifest.h.
//
// JSON: each field is the member of the same name, matched exactly (letter case
// included); a missing member keeps the initial value below, JSON null gives
// std::nullopt. The root must be an object; a member of the wrong kind throws
// nlohmann's type_error (so does an item, see AutoUpdateItem.h). Unknown members
// are ignored. Writing gives every field, std::nullopt as null, so that reading
// the text back gives the same record.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "update/AutoUpdateItem.h"

namespace App {

struct AutoUpdateConfig {
  // The release's version text: compared for equality with the installed
  // version, and turned into a version number for the merge.
  std::optional<std::string> version;
  // The data files of the release, in order. A usable manifest has one (it may
  // be empty); std::nullopt means the member was missing.
  std::optional<std::vector<AutoUpdateItem>> list;
  // URL prefix of downloadable files: a file's URL is this followed directly by its name.
  std::optional<std::string> downloadRoot;
  // URL of the update server's version query.
  std::optional<std::string> updateURL;
  // Channel text: sent with the version query and handed to the native side.
  std::optional<std::string> tag = "_";
  // Texts shown while checking and downloading; std::nullopt: none given.
  std::optional<std::vector<std::string>> words;
  // Application identifier that names the host activity class; empty: the app's own.
  std::optional<std::string> identifier;
  // Composite format of the progress line shown during downloads (UpdateManifest.h).
  std::optional<std::string> tip;
  // When the release's owner stops vouching for this manifest: a UTC time
  // "YYYY-MM-DDTHH:MM:SSZ" (UpdateManifest::ReadExpiry), written by
  // `velmora pack --expires-days`. Checked only for signed answers; std::nullopt:
  // no expiry. Readers before this member ignore it, like any unknown member.
  std::optional<std::string> expires;
  // The share of devices (0 to 1) this release is out to, written by
  // `velmora pack --rollout` into signed manifests only. A device whose place
  // (StagedRollout.h) lies outside the share keeps its installed release.
  // Checked only for signed answers; std::nullopt: out to every device.
  std::optional<double> rollout;

  bool operator==(const AutoUpdateConfig&) const = default;
};

void to_json(nlohmann::json& json, const AutoUpdateConfig& config);
void from_json(const nlohmann::json& json, AutoUpdateConfig& config);

}  // namespace App
