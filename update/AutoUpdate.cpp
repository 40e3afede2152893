#include "update/AutoUpdate.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>
#include <tuple>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/AssetBundleLoader.h"
#include "core/AssetCollection.h"
#include "core/Loader.h"
#include "core/utils/FileUtil.h"
#include "core/utils/JsonUtil.h"
#include "core/utils/TimeUtil.h"
#include "engine/platform/Device.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Format.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/web/WebRequest.h"
#include "net/NetWorkCertificateHandler.h"
#include "net/Network.h"
#include "update/ReleaseSignature.h"
#include "update/StagedRollout.h"
#include "update/UpdateManifest.h"

namespace App {

namespace fs = std::filesystem;
using Engine::Log;
using Velmora::Core::AssetBundleLoader;

namespace {

constexpr double kQueryTimeout = 60;

std::string JoinPath(const std::string& folder, const std::string& name) {
  return (fs::path(folder) / name).string();
}

bool IsBlank(const std::string& text) { return UpdateManifest::IsBlank(text); }

// At most this many bytes of a refused answer reach a log line or an error text.
constexpr size_t kShownAnswerBytes = 80;

// The first `limit` bytes of `text` or fewer, not cutting a UTF-8 sequence.
std::string_view Prefix(std::string_view text, size_t limit) {
  size_t length = std::min(text.size(), limit);
  while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return text.substr(0, length);
}

// The start of an answer as one quoted line (control characters and non-ASCII
// escaped, so a byte-order mark or a line break shows), with its length when cut.
std::string Quoted(std::string_view answer) {
  const std::string_view start = Prefix(answer, kShownAnswerBytes);
  std::string shown =
      nlohmann::json(std::string(start)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  if (start.size() < answer.size()) shown += "... (" + std::to_string(answer.size()) + " bytes)";
  return shown;
}

// Why an answer fails the release key check, or nullopt when it passes (or no key is set).
std::optional<std::string> SignatureProblem(std::string_view answer, const Engine::WebRequest& request) {
  const std::string& setting = Engine::Settings::Current().releasePublicKey;
  if (setting.empty()) return std::nullopt;
  const auto key = ReadReleasePublicKey(setting);
  if (!key) return "the release key (the setting releasePublicKey) cannot be read";
  const auto signature = request.GetResponseHeader(kReleaseSignatureHeader);
  if (!signature)
    return "the answer carries no signature (header " + std::string(kReleaseSignatureHeader) +
           ") while the setting releasePublicKey is set";
  const std::span bytes(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
  if (!VerifyReleaseSignature(bytes, *signature, *key)) return "the answer's signature does not match the release key";
  return std::nullopt;
}

// Why a signed answer must not be followed although its signature holds: it
// expired, or it names a lower version than `installed` (unless the setting
// allowDowngrade allows that). nullopt when it may be followed or no key is set.
// The first of the pair is the failure word.
std::optional<std::pair<std::string, std::string>> FreshnessProblem(const AutoUpdateConfig& remote,
                                                                    const std::string& installed) {
  const Engine::Settings& settings = Engine::Settings::Current();
  if (settings.releasePublicKey.empty()) return std::nullopt;
  if (remote.expires) {
    const auto expiry = UpdateManifest::ReadExpiry(*remote.expires);
    if (!expiry)
      return std::pair{std::string("RemoteError"), "the answer's \"expires\" " + Quoted(*remote.expires) +
                                                       " is not a UTC time (YYYY-MM-DDTHH:MM:SSZ)"};
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (now >= *expiry)
      return std::pair{std::string("RemoteVersionError"), "the answer expired at " + *remote.expires +
                                                              " (its \"expires\"); the server sends a stale manifest"};
  }
  if (remote.rollout)
    if (auto problem = RolloutShareProblem(*remote.rollout))
      return std::pair{std::string("RemoteError"),
                       "the answer's \"rollout\" " + nlohmann::json(*remote.rollout).dump() + " " + *problem};
  if (!settings.allowDowngrade && UpdateManifest::_VerToInt(remote.version) < UpdateManifest::_VerToInt(installed))
    return std::pair{std::string("RemoteVersionError"),
                     "the answer's version " + *remote.version + " is lower than the installed version " + installed +
                         " (the setting allowDowngrade allows it)"};
  return std::nullopt;
}

// A native call that found no Android side at all (no activity class, no JVM),
// as on a desktop, rather than one the Android side refused.
bool NoNativeSide(const Engine::JavaError& error) {
  return error.exceptionType.empty() || error.exceptionType == "java.lang.NoClassDefFoundError" ||
         error.exceptionType == "java.lang.ClassNotFoundException";
}

}  // namespace

// One pair in flight: a downloader of its own beside the flow, on the flow's
// scene object, that hands its outcome to the flow.
class PairLane : public Velmora::Support::AssetUpdate {
 public:
  Engine::Ref<AutoUpdate> flow;
  const AutoUpdateItem* item = nullptr;  // the pair in flight, or nullptr when idle
  std::string dataUrl;
  uint64_t startedAs = 0;  // order in which pairs started, for the progress line

  // What has arrived of the data file (its describe file not counted).
  int64_t DataBytes() const {
    return current && current->url() == dataUrl ? static_cast<int64_t>(current->downloadedBytes()) : 0;
  }
  bool InFlight() const { return current != nullptr; }
  // The data folder was swept for partial files before the first pair; a lane
  // must not sweep it again while other lanes stream into it.
  void TakeSweptFolder(const std::string& folder) { sweptFolder = folder; }

 protected:
  void OnDownloaded(const std::string& filename) override {
    AssetUpdate::OnDownloaded(filename);
    if (flow) flow->OnPairDownloaded(*this);
  }
  void OnFail(const std::string& msg) override {
    AssetUpdate::OnFail(msg);
    if (flow) flow->OnPairFailed(*this, msg);
  }
  // The release before stays until the new one has started (ReleaseRollback.h).
  std::optional<std::string> SetAsideReplaced(const fs::path& file) override {
    return flow ? flow->rollback_.SetAside(file) : AssetUpdate::SetAsideReplaced(file);
  }
};

void AutoUpdate::Bind(Engine::TypeBinder<AutoUpdate>& type) {
  type.Field("waitPanel", &AutoUpdate::waitPanel)
      .Field("loadingPanel", &AutoUpdate::loadingPanel)
      .Field("loadingLabel", &AutoUpdate::loadingLabel)
      .Field("loadingBar", &AutoUpdate::loadingBar)
      .Field("errPanel", &AutoUpdate::errPanel)
      .Field("errLabel", &AutoUpdate::errLabel)
      .Field("nextScene", &AutoUpdate::nextScene)
      .Field("useInEditor", &AutoUpdate::useInEditor)
      .Field("configFile", &AutoUpdate::configFile)
      .Field("backgroundImage", &AutoUpdate::backgroundImage)
      .Field("backgroundObject", &AutoUpdate::backgroundObject)
      .Field("firstShow", &AutoUpdate::firstShow)
      .Method("OnClickTryAgain", &AutoUpdate::OnClickTryAgain);
}

AutoUpdate::~AutoUpdate() = default;

void AutoUpdate::OnDestroy() {
  for (const Engine::Ref<PairLane>& lane : lanes_) Engine::Destroy(lane.get());  // their pairs end with the flow
}

// --- Start and the packaged manifest -------------------------------------------

void AutoUpdate::Start() {
  _text = loadingLabel ? loadingLabel->text : "";
  _lastInstallVersion = Engine::Preferences::GetString(_key_install_version, "");
  Log::Info("Local InstallVersion:" + _lastInstallVersion);
  Engine::Device::setSleepTimeout(Engine::SleepTimeout::NeverSleep);
  Velmora::Utils::JsonUtil::InstallMapper();
  const std::string name = IsBlank(configFile) ? "update.txt" : configFile;
  _baseDataPath = JoinPath(AssetBundleLoader::Dir(), name);
  _currDataPath = JoinPath(AssetBundleLoader::DownloadDir(), name);
  rollback_ = ReleaseRollback(AssetBundleLoader::DownloadDir());
  screen_.ShowBackground();
  screen_.ReportWait();
  StartRoutine(ReadBaseData());
}

Engine::Routine AutoUpdate::ReadBaseData() {
  state_ = State::Reading;
  auto request = Engine::WebRequest::Get(_baseDataPath);
  request->Send();
  co_await request;
  if (request->result() != Engine::WebRequestResult::Success) {
    Log::Error(request->error());
    ShowLocalError(Step::Read, "Cannot read the packaged manifest " + _baseDataPath + ": " + request->error());
    co_return;
  }
  _baseData = UpdateManifest::ReadBaseData(request->text());
  if (!_baseData) {
    ShowLocalError(Step::Read, "The packaged manifest " + _baseDataPath + " is not a usable manifest");
    co_return;
  }
  if (_baseData->words && !_baseData->words->empty())
    screen_.ShowWaitWord(GetWord());
  if (_baseData->tip && !_baseData->tip->empty()) _downloadTip = *_baseData->tip;
  screen_.ShowFirstStart(_lastInstallVersion.empty());
  CheckPackagedFiles(true);
}

// --- Reconciling with the packaged folder --------------------------------------

void AutoUpdate::CheckPackagedFiles(bool clearOld) {
  state_ = State::Reconciling;
  const std::string& data = AssetBundleLoader::Instance().GetPath(true);
  // A package without a version differs from every version, "" included.
  if (clearOld && (!_baseData->version || *_baseData->version != _lastInstallVersion)) ClearOwnFiles(data);
  for (const AutoUpdateItem& item : _baseData->list.value()) {
    if (!item.file || item.size < 0 || item.remote) continue;
    std::error_code error;
    const bool present = fs::exists(JoinPath(data, *item.file), error);
    if (error) {
      ShowLocalError(Step::Copy, "Cannot copy the packaged file " + *item.file + ": " + error.message());
      return;
    }
    if (present) continue;
    if (!CopyPair(*item.file)) return;
  }
  std::string identifier = _baseData->identifier.value_or("");
  if (identifier.empty()) identifier = Engine::Device::applicationIdentifier();
  const std::string javaClassName = identifier + "." + Engine::Settings::Current().activityClassName;
  // The answer is not used, so a native side that is missing or fails must not
  // stop the update. Missing is what every run off a device sees: no warning.
  auto answer = nativeCall ? nativeCall(javaClassName, "Auto", _baseData->tag.value_or(""))
                           : Engine::JavaResult<std::string>(Engine::JavaError{"no native bridge is installed", ""});
  if (!answer && NoNativeSide(answer.error())) {
    Log::Info("Native call Auto skipped, no Android side here (expected without a device): " +
              answer.error().message);
  } else if (!answer) {
    Log::Warning("Native call Auto failed: " + answer.error().message);
  }
  CheckRemote();
}

void AutoUpdate::ClearOwnFiles(const std::string& data) {
  std::vector<std::string> names;
  auto addListed = [&names](const AutoUpdateConfig& manifest) {
    for (const AutoUpdateItem& item : manifest.list.value_or(std::vector<AutoUpdateItem>{})) {
      if (!item.file) continue;
      names.push_back(*item.file);
      names.push_back(*item.file + Velmora::Core::AssetCollection::DesExt);
    }
  };
  addListed(*_baseData);
  if (auto installed = ReadInstalledManifest()) addListed(*installed);
  std::vector<fs::path> paths;
  for (const std::string& name : names) {
    // The installed list holds names from the network: only those that stay inside the folder.
    if (UnsafeNameReason(name)) continue;
    paths.push_back(fs::path(data) / name);
  }
  paths.push_back(_currDataPath);
  rollback_.Forget();  // a release of another installation is nothing to go back to
  for (const fs::path& path : paths) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !(fs::is_regular_file(status) || fs::is_symlink(status))) continue;  // folders stay
    Log::Info("Delete:" + path.string());
    if (!fs::remove(path, error) && error)
      Log::WarningFormat("Cannot delete {0}: {1}", path.string(), error.message());
  }
  RemoveLeftovers(data);
}

bool AutoUpdate::CopyPair(const std::string& file) {
  state_ = State::Copying;
  copyFile_ = file;
  const std::string data = AssetBundleLoader::Instance().GetPath(true);
  const std::string pack = AssetBundleLoader::Instance().GetPath(false);
  if (auto reason = UnsafeNameReason(file); reason || file.find('/') != std::string::npos) {
    const std::string why = reason ? *reason : "it lies in a sub-folder; the data folder is flat";
    ShowLocalError(Step::Copy, "Cannot copy the packaged file " + file + ": " + why);
    return false;
  }
  const std::string suffix(kPartialSuffix);
  const std::string desName = file + ".des";
  // Describe file first, then the data file, both under temporary names; then
  // renamed into place (describe file first), so a data file present in the data
  // folder always has its describe file beside it. A packaged file is local: its
  // read is done when Send returns, so a copy waits for no frame.
  for (const std::string& name : {desName, file}) {
    const std::string from = JoinPath(pack, name);
    const std::string to = JoinPath(data, name);
    auto request = Engine::WebRequest::Get(from);
    request->Send();
    std::string error;
    if (!request->isDone()) {
      request->Abort();
      error = "the packaged folder is not a local folder";
    } else if (request->result() != Engine::WebRequestResult::Success) {
      error = request->error();
    } else {
      Log::InfoFormat("StreamingAssets -> {0} ({1})", to, static_cast<long long>(request->bytes().size()));
      try {
        Velmora::Utils::FileUtil::Save(to + suffix, request->bytes());
      } catch (const std::exception& thrown) {
        error = thrown.what();
      }
    }
    if (!error.empty()) {
      Log::Error(from + " -> " + error);
      ShowLocalError(Step::Copy, "Cannot copy the packaged file " + name + ": " + error);
      return false;
    }
  }
  std::error_code error;
  fs::rename(JoinPath(data, desName) + suffix, JoinPath(data, desName), error);
  if (!error) fs::rename(JoinPath(data, file) + suffix, JoinPath(data, file), error);
  if (error) {
    Log::Error(JoinPath(data, file) + " -> " + error.message());
    ShowLocalError(Step::Copy, "Cannot copy the packaged file " + file + ": " + error.message());
    return false;
  }
  return true;
}

// --- The version query ---------------------------------------------------------

std::optional<AutoUpdateConfig> AutoUpdate::ReadInstalledManifest() const {
  std::error_code error;
  if (!fs::is_regular_file(_currDataPath, error)) return std::nullopt;
  try {
    auto text = Velmora::Utils::FileUtil::ReadString(_currDataPath);
    auto parsed = text ? Velmora::Utils::JsonUtil::ParseObject<AutoUpdateConfig>(*text) : nullptr;
    if (parsed) return *parsed;
  } catch (const std::exception& error) {
    // A damaged installed manifest only loses its hints: the packaged one stands in.
    Log::Warning("Installed manifest " + _currDataPath + " ignored: " + error.what());
  }
  return std::nullopt;
}

void AutoUpdate::CheckRemote() {
  // Once per start (a try-again comes here again): may put the release before back, before it is read.
  if (!std::exchange(startCounted_, true)) rollback_.CountStart();
  _lastData = ReadInstalledManifest();
  if (_lastData) Log::Info("LastVersion:" + _lastData->version.value_or(""));
  _version = _lastData && !UpdateManifest::IsBlank(_lastData->version) ? *_lastData->version
                                                                       : _baseData->version.value_or("");
  _remoteURL = _lastData && !UpdateManifest::IsBlank(_lastData->updateURL) ? *_lastData->updateURL
                                                                           : _baseData->updateURL.value_or("");
  AssetBundleLoader::IsUsing = true;
  AssetBundleLoader::Platform = Velmora::Loader::GetPlatform();
  AssetBundleLoader::Version = _version;
  _remoteForm = {
      {"platform", AssetBundleLoader::Platform},
      {"tag", _baseData->tag.value_or("_")},
      {"ver", _baseData->version.value_or("")},
      {"ver_persistent", _version},
      {"lang", Engine::SystemLanguageName(Engine::Device::systemLanguage())},
      {"device", ""},
      {"device_id", ""},
      {"device_name", ""},
      {"time", std::to_string(Velmora::Utils::TimeUtil::GetSecond())},
  };
  nlohmann::ordered_json form = nlohmann::ordered_json::object();
  for (const auto& [name, value] : _remoteForm) form[name] = value;
  Log::Info("RemoteForm:" + form.dump());
  StartRoutine(GetRemoteData());
}

Engine::Routine AutoUpdate::GetRemoteData() {
  state_ = State::Querying;
  auto request = Engine::WebRequest::PostForm(_remoteURL, _remoteForm);
  request->timeout = kQueryTimeout;
  Velmora::NetWorkCertificateHandler::Init(*request);
  // An answer past the limit is refused as soon as it passes it, never held whole.
  const int limit = Engine::Settings::Current().versionAnswerLimit;
  auto tooLarge = std::make_shared<bool>(false);
  Engine::WebRequest* self = request.get();  // onData belongs to the request: a plain pointer, no cycle
  request->onData = [limit, tooLarge, self, received = uint64_t{0}](std::span<const uint8_t> chunk) mutable {
    received += chunk.size();
    if (received <= static_cast<uint64_t>(std::max(limit, 0))) return;
    *tooLarge = true;
    self->Abort();
  };
  request->Send();
  co_await request;
  if (*tooLarge) {
    Log::Info("[AssetUpdate] " + Quoted(request->text()));
    Fail("RemoteError", "the answer is larger than " + std::to_string(limit) +
                            " bytes (the setting versionAnswerLimit)");
    co_return;
  }
  if (request->result() == Engine::WebRequestResult::ConnectionError && OfflineStart(request->error())) co_return;
  if (request->result() != Engine::WebRequestResult::Success) {
    Fail(request->error(), "the version query to " + _remoteURL + " failed");
    co_return;
  }
  const std::string answer(request->text());
  std::optional<AutoUpdateConfig> remote;
  std::string word = "RemoteError";
  std::string cause;
  if (answer.empty()) {
    cause = "the answer is empty";
  } else if (answer[0] != '{') {
    cause = "the answer does not begin with \"{\" but with " + Quoted(answer);
  } else if (auto problem = SignatureProblem(answer, *request)) {
    cause = *problem;
  } else {
    try {
      if (auto parsed = Velmora::Utils::JsonUtil::ParseObject<AutoUpdateConfig>(answer)) remote = *parsed;
      else cause = "the answer is not a manifest";
    } catch (const std::exception& error) {
      // The parser's message quotes the token it stopped in, which may be most of the answer.
      const std::string_view what = error.what();
      cause = "the answer is not a manifest: " + std::string(Prefix(what, 2 * kShownAnswerBytes)) +
              (what.size() > 2 * kShownAnswerBytes ? "..." : "");
    }
    if (remote && UpdateManifest::IsBlank(remote->version)) {
      word = "RemoteVersionError";
      cause = "the answer's \"version\" is blank";
    } else if (remote && !remote->list) {
      cause = "the answer has no \"list\"";
    } else if (remote) {
      if (auto problem = FreshnessProblem(*remote, _version)) std::tie(word, cause) = *problem;
    }
  }
  if (!cause.empty()) {
    Log::Info("[AssetUpdate] " + Quoted(answer));  // a refused answer is not kept, nor logged whole
    Fail(word, cause);
    co_return;
  }
  Log::Info("[AssetUpdate] " + answer);
  Engine::Preferences::SetString(_key_remote, answer);
  if (const auto refused = rollback_.Refused()) {
    if (*remote->version == *refused) {
      EnterInstalled("the server names the release " + *refused + ", which was rolled back");
      co_return;
    }
    if (UpdateManifest::_VerToInt(*remote->version) > UpdateManifest::_VerToInt(*refused)) rollback_.ClearRefused();
  }
  _remoteResponse = answer;
  _remoteData = std::move(remote);
  if (HeldBackByRollout()) {
    EnterWith(InstalledRelease());
    co_return;
  }
  const bool same = *_remoteData->version == _version;
  if (!UpdateManifest::_MergeVersions(*_baseData, *_remoteData, _remoteResponse)) {
    Fail("RemoteError", "the file lists cannot be merged");
    co_return;
  }
  if (same) {
    EnterGame();
  } else {
    std::vector<std::string> previous;
    const AutoUpdateConfig& before = _lastData && _lastData->list ? *_lastData : *_baseData;
    for (const AutoUpdateItem& item : before.list.value_or(std::vector<AutoUpdateItem>{}))
      if (item.file) previous.push_back(*item.file);
    rollback_.Begin(*_remoteData->version, _currDataPath, previous);
    StatsFiles();
    DownloadNextFile();
  }
}

bool AutoUpdate::HasInstalledManifest() const {
  return _lastData && !UpdateManifest::IsBlank(_lastData->version) && _lastData->list;
}

const AutoUpdateConfig& AutoUpdate::InstalledRelease() const {
  return HasInstalledManifest() ? *_lastData : *_baseData;
}

void AutoUpdate::EnterInstalled(const std::string& why) {
  const AutoUpdateConfig& installed = InstalledRelease();
  Log::Warning(why + "; entering the installed release " + installed.version.value_or(""));
  EnterWith(installed);
}

bool AutoUpdate::OfflineStart(const std::string& error) {
  if (!Engine::Settings::Current().offlineStart || !HasInstalledManifest()) return false;
  // The installed manifest is saved only once every file it lists is in place;
  // a file gone since then means the release cannot start as installed.
  for (const AutoUpdateItem& item : *_lastData->list) {
    if (item.file && !AssetBundleLoader::Instance().SearchFile(*item.file)) return false;
  }
  Log::Warning("Offline start: the version query to " + _remoteURL + " got no answer (" + error +
               "); entering the game with the installed release " + *_lastData->version);
  EnterWith(*_lastData);
  return true;
}

bool AutoUpdate::HeldBackByRollout() const {
  const std::optional<double>& share = _remoteData->rollout;
  // Unsigned, the share could be anyone's: the packer never writes one there.
  if (!share || Engine::Settings::Current().releasePublicKey.empty() || *_remoteData->version == _version) return false;
  const double place = DeviceRolloutPlace();
  const auto percent = [](double fraction) { return std::to_string(fraction * 100).substr(0, 5) + "%"; };
  const std::string release = "release " + *_remoteData->version + " is out to " + percent(*share) + " of devices";
  if (place < *share) {
    Log::Info("Staged rollout: " + release + "; this device (place " + percent(place) + ") is among them");
    return false;
  }
  Log::Info("Staged rollout: " + release + ", not yet to this one (place " + percent(place) +
            "); staying on the installed release " + _version);
  return true;
}

void AutoUpdate::EnterWith(const AutoUpdateConfig& release) {
  _remoteData = release;
  _remoteResponse = Velmora::Utils::JsonUtil::StringifyObject(*_remoteData);
  EnterGame();
}

// --- Downloads -----------------------------------------------------------------

void AutoUpdate::StatsFiles() {
  _remoteFileTotalSize = 0;
  _remoteFileCount = 0;
  _remoteFileCompleted = 0;
  toFetch_.clear();
  nextToFetch_ = 0;
  pairFailure_.reset();
  std::unordered_set<std::string_view> named;  // a name listed twice is one pair, never two at once
  for (const AutoUpdateItem& item : *_remoteData->list) {
    if (item.file && !AssetBundleLoader::Instance().SearchFile(*item.file)) {
      if (named.insert(*item.file).second) toFetch_.push_back(&item);
      ++_remoteFileCount;
      _remoteFileTotalSize += item.size;
    }
  }
  Log::InfoFormat("Files to download:{0} ({1})", _remoteFileCount, _remoteFileTotalSize);
  // Once for the whole batch: the pairs' downloaders share the folder. Partial
  // files that can be continued stay; the digest decides at the end.
  RemoveLeftovers(AssetBundleLoader::DownloadDir(), [](std::string_view) { return true; });
  const int concurrency = std::clamp(Engine::Settings::Current().downloadConcurrency, 1, 64);
  std::erase_if(lanes_, [](const Engine::Ref<PairLane>& lane) { return !lane; });
  while (lanes_.size() > static_cast<size_t>(concurrency)) {  // all idle: a failure waits for every pair
    Engine::Destroy(lanes_.back().get());
    lanes_.pop_back();
  }
  while (lanes_.size() < static_cast<size_t>(concurrency)) {
    PairLane& lane = sceneObject().AddBehaviour<PairLane>();
    lane.flow = Engine::Ref<AutoUpdate>(this);
    lanes_.emplace_back(lane);
  }
  for (const Engine::Ref<PairLane>& lane : lanes_) lane->TakeSweptFolder(AssetBundleLoader::DownloadDir());
}

std::optional<Velmora::Support::DeltaSource> AutoUpdate::InstalledPredecessor(const AutoUpdateItem& item) const {
  if (!item.file || item.sha256.empty()) return std::nullopt;
  const std::string family = Velmora::Support::DataFileFamily(*item.file, item.ver.value_or(""));
  for (const std::optional<AutoUpdateConfig>* manifest : {&_lastData, &_baseData}) {
    if (!*manifest || !(*manifest)->list) continue;
    for (const AutoUpdateItem& installed : *(*manifest)->list) {
      if (!installed.file || (*installed.file == *item.file && installed.sha256 == item.sha256)) continue;
      if (Velmora::Support::DataFileFamily(*installed.file, installed.ver.value_or("")) != family) continue;
      const auto data = AssetBundleLoader::Instance().SearchFile(*installed.file);
      const auto describe = AssetBundleLoader::Instance().SearchFile(*installed.file + Velmora::Core::AssetCollection::DesExt);
      if (data && describe) return Velmora::Support::DeltaSource{*data, *describe};
    }
  }
  return std::nullopt;
}

int32_t AutoUpdate::DownloadSize() const {
  int64_t sum = 0;
  for (const Engine::Ref<PairLane>& lane : lanes_)
    if (lane && lane->item) sum += lane->DownloadSize();
  return static_cast<int32_t>(static_cast<uint32_t>(sum));
}

void AutoUpdate::DownloadNextFile() {
  if (startingPairs_) return;  // a pair that ended at once: the loop below goes on
  state_ = State::Fetching;
  screen_.ShowLoading(GetWord());
  startingPairs_ = true;
  for (const Engine::Ref<PairLane>& lane : lanes_) {
    if (pairFailure_ || nextToFetch_ >= toFetch_.size()) break;
    if (!lane || lane->item) continue;
    const AutoUpdateItem& item = *toFetch_[nextToFetch_++];
    lane->item = &item;
    lane->startedAs = ++pairsStarted_;
    lane->dataUrl = _remoteData->downloadRoot.value_or("") + *item.file;
    lane->DownloadAndSave(lane->dataUrl, *item.file, item.size, std::nullopt, {item.sha256, item.desSha256},
                          InstalledPredecessor(item));
  }
  startingPairs_ = false;
  for (const Engine::Ref<PairLane>& lane : lanes_)
    if (lane && lane->item) return;  // the next outcome comes back here
  if (pairFailure_) {
    const auto [word, cause] = *std::exchange(pairFailure_, std::nullopt);
    ShowFailure(word, cause);
  } else if (nextToFetch_ >= toFetch_.size()) {
    EnterGame();
  }
}

void AutoUpdate::OnPairDownloaded(PairLane& lane) {
  lane.item = nullptr;
  ++_remoteFileCompleted;
  DownloadNextFile();
}

void AutoUpdate::OnPairFailed(PairLane& lane, const std::string& msg) {
  const std::string file = lane.item ? *lane.item->file : std::string();
  lane.item = nullptr;
  if (!pairFailure_) {
    pairFailure_.emplace(msg, msg == "UrlEmpty"
                                  ? "the download URL of \"" + file + "\" (downloadRoot and the name) is blank"
                                  : file + " or its describe file could not be fetched from " + lane.dataUrl +
                                        " (see the warnings above)");
  }
  DownloadNextFile();
}

void AutoUpdate::Fail(const std::string& word, const std::string& cause) {
  failCause_ = cause;
  OnFail(word);
}

void AutoUpdate::OnFail(const std::string& msg) {
  AssetUpdate::OnFail(msg);
  ShowFailure(msg, std::exchange(failCause_, {}));
}

void AutoUpdate::ShowFailure(const std::string& word, const std::string& cause) {
  const std::string detail = cause.empty() ? word : word + ": " + cause;
  Log::Error("Update failed: " + detail);
  ShowLocalError(Step::Query, AutoUpdateScreen::ErrorText(word), detail);  // try-again asks the server again
}

void AutoUpdate::Update() {
  if (_isDownloadCompleted) return;
  // Data files alone on both sides: describe files have no size in the manifest.
  int64_t received = 0;
  int64_t total = 0;
  const PairLane* oldest = nullptr;
  for (const Engine::Ref<PairLane>& lane : lanes_) {
    if (!lane || !lane->item || !lane->InFlight()) continue;
    const int64_t bytes = lane->DataBytes();
    received += bytes;
    total += std::max<int64_t>(lane->item->size, bytes);
    if (!oldest || lane->startedAs < oldest->startedAs) oldest = lane.get();
  }
  if (!oldest) return;  // between requests the display stays still
  _remoteFile = *oldest->item->file;
  _remoteFileSize = oldest->item->size;
  std::string line;
  try {
    line = Engine::Format(_downloadTip, GetWord(), _remoteFile, UpdateManifest::_GetFileSize(received),
                          UpdateManifest::_GetFileSize(total), _remoteFileCompleted, _remoteFileCount);
  } catch (const std::exception& error) {
    // A tip from the manifest that is no valid format: shown as written.
    line = _downloadTip;
  }
  screen_.ShowProgress(total > 0 ? static_cast<float>(static_cast<double>(received) / total) : 0.0f, line);
}

// --- Entering the game -----------------------------------------------------------

void AutoUpdate::EnterGame() {
  state_ = State::Entering;
  AssetBundleLoader::Version = _remoteData->version.value_or("");
  try {
    Engine::WriteFileAtomically(_currDataPath, std::string_view(_remoteResponse));
  } catch (const std::exception& error) {
    Log::Error(std::string("Cannot save the installed manifest: ") + error.what());
    ShowLocalError(Step::Save, "Cannot save the installed manifest " + _currDataPath + ": " + error.what());
    return;
  }
  rollback_.Installed();
  _isDownloadCompleted = true;
  std::vector<std::string> files;
  for (const AutoUpdateItem& item : *_remoteData->list) {
    if (!item.file) continue;
    if (auto path = AssetBundleLoader::Instance().SearchFile(*item.file)) {
      Log::Info(*path);
      files.push_back(*path);
    }
  }
  AssetBundleLoader::Instance().Startup(files, [self = Engine::Ref<AutoUpdate>(this)] {
    if (!self) return;
    self->state_ = State::Done;
    if (!self->nextScene.empty()) Engine::SceneManager::LoadScene(self->nextScene);
  });
}

// --- Screen ---------------------------------------------------------------------

std::string AutoUpdate::GetWord() const {
  return UpdateManifest::_GetWord(_baseData ? &*_baseData : nullptr, _remoteData ? &*_remoteData : nullptr,
                                  DownloadSize(), _text);
}

void AutoUpdate::ShowLocalError(Step step, const std::string& text, const std::string& detail) {
  state_ = State::Failed;
  failedStep_ = step;
  failure_ = detail.empty() ? text : detail;
  screen_.ShowError(text);
}

void AutoUpdate::OnClickTryAgain() {
  if (state_ != State::Failed) return;
  screen_.HideError();
  switch (failedStep_) {
    case Step::Read:
      screen_.ShowWait();
      StartRoutine(ReadBaseData());
      break;
    case Step::Copy:
      screen_.ShowWait();
      CheckPackagedFiles(false);
      break;
    case Step::Query:
      screen_.ShowWait();
      StartRoutine(GetRemoteData());
      break;
    case Step::Save: EnterGame(); break;
  }
}

}  // namespace App
