#pragma once
// The behaviour of the app's first scene: brings the resources in the data
// folder up to the release the update server names, then hands over to the game.
//
// In order, from Start: read the packaged manifest; on the first start after an
// installation (the packaged version differs from "zarel.install_version", and a
// package without a version always does) delete what the flow wrote into the
// data folder before (below); copy the packaged data files the data folder
// lacks; ask the update server for the remote manifest (a form POST); merge the
// file lists; download each merged file that neither folder holds; save the
// merged manifest as the installed manifest; start the bundle loader with the
// data files found; load `nextScene`.
//
// Downloads: the merged list is looked through once for the files to fetch;
// they are fetched in list order, up to the setting downloadConcurrency pairs
// at a time, each pair by a downloader of its own (the base class's rules:
// describe file first, its attempts, its failure words, committed on its own).
// A pair that fails lets the pairs in flight finish and be installed, starts
// no new one, and once none is left in flight the error panel shows once, with
// the first failure; try-again fetches what is still missing.
//
// What the flow writes into the data folder, and so all that its clearing step
// deletes: the data files that the packaged or the installed manifest lists,
// their describe files, partial files (AssetUpdate::kPartialSuffix) and the
// installed manifest. Anything else there (a user's files, sub-folders such as
// the web cache) is never touched, whatever folder the dataFolder setting names.
//
// Screen (AutoUpdateScreen.h): `waitPanel` while checking, `loadingPanel` with `loadingLabel` and
// `loadingBar` while downloading, `errPanel` with `errLabel` on a failure (which
// hides only the loading panel). The error panel's try-again control calls
// OnClickTryAgain, which resumes from the step that failed: a failed read, copy
// or save is repeated, a failed query or download asks the server again (files
// saved before are kept), with the wait panel shown while it asks.
//
// The progress line counts data files alone, summed over the pairs in flight:
// {1} names the oldest of them, {2} is what arrived of their data files (the
// describe files not included), {3} the sum of their `size`s, each raised to
// what arrived of it where that is more (a size of 0 or less is not tested),
// so the line never shows more than its total; the bar is {2} of {3}.
//
// Failure words on the error panel (the raw word, or one Chinese sentence for
// a Chinese device): "UrlEmpty", "DownloadFail", "RemoteError" (an answer that
// is larger than the setting versionAnswerLimit, does not begin with "{", lacks
// a valid signature while the setting releasePublicKey is set, cannot be read
// as a manifest or has no list, or whose "expires" is no UTC time while that
// setting is set), "RemoteVersionError" (a blank remote version; with
// releasePublicKey set, an answer past its "expires" or one whose version is
// lower than the installed one, unless the setting allowDowngrade is on), or the
// web request's error text. These words reach OnFail unchanged; the cause
// goes into failure() ("RemoteError: the answer has no \"list\"") and one error
// line. Of a refused answer only a short prefix is ever logged, and nothing is
// stored. Local failures show a sentence saying what could not be done: the
// packaged manifest unreadable or unparsable, a packaged file that cannot be
// copied (a sub-folder entry included: the data folder is flat), the installed
// manifest that cannot be saved.
//
// Offline start (the setting offlineStart): a version query that gets no answer
// (a ConnectionError: no connection, a time-out; not an HTTP error status or a
// bad answer) enters the game with the installed release after one warning
// line, when the installed manifest lists a version and every file it lists is
// in place (it is saved only after a completed update). Otherwise, and always
// without the setting, the failure shows as above.
//
// Staged rollout (StagedRollout.h): with releasePublicKey set, a signed answer
// of another version whose "rollout" share this device's place is not below
// counts as not yet out: the game starts with the installed release (the
// packaged one on a first start) and nothing is downloaded. A "rollout" that
// is no share from 0 to 1 is "RemoteError". Unsigned answers' shares are ignored.
//
// Reading the packaged manifest and copying packaged pairs wait for no frame
// (the packaged folder is local: each read is done when it is sent).
//
// Packaged copies never leave a half-copied pair: the describe file and then
// the data file are written under temporary names (+ AssetUpdate::kPartialSuffix)
// and renamed into place, describe file first, when both are complete.
//
// Rollback (ReleaseRollback.h): the files an update replaces are kept until
// the new release's script reaches Awake; each start counts, before the
// installed manifest is read, and the third start without Awake puts the
// release before back. A refused (rolled back) version that the server names
// again is not fetched: the game is entered with the installed release after
// one warning; a newer one is fetched as usual and lifts the refusal.
//
// Preferences: "zarel.install_version", "zarel.local" (at every start),
// "zarel.remote" (each valid answer). Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/JavaBridge.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "update/AssetUpdate.h"
#include "update/AutoUpdateConfig.h"
#include "update/AutoUpdateScreen.h"
#include "update/ReleaseRollback.h"

namespace Engine {
template <class T>
class TypeBinder;
}  // namespace Engine

namespace App {

class PairLane;

class AutoUpdate : public Velmora::Support::AssetUpdate {
 public:
  static constexpr const char* kTypeName = "App.AutoUpdate";
  static void Bind(Engine::TypeBinder<AutoUpdate>& type);  // the scene fields below; OnClickTryAgain

  // Where the flow stands; Failed shows the error panel.
  enum class State { Idle, Reading, Reconciling, Copying, Querying, Fetching, Entering, Failed, Done };

  Engine::Ref<Engine::SceneObject> waitPanel;     // shown while checking
  Engine::Ref<Engine::SceneObject> loadingPanel;  // shown while downloading
  Engine::Ref<Engine::Text> loadingLabel;         // progress text
  Engine::Ref<Engine::Slider> loadingBar;         // progress of the pair in flight, 0..1
  Engine::Ref<Engine::SceneObject> errPanel;      // its try-again control calls OnClickTryAgain
  Engine::Ref<Engine::Text> errLabel;             // error text
  std::string nextScene;                          // loaded at the end; empty: none
  bool useInEditor = false;                       // not read
  std::string configFile = "update.txt";          // manifest name in both folders; blank: "update.txt"
  std::string backgroundImage = "loading.jpg";    // packaged picture; blank: "loading.jpg"
  Engine::Ref<Engine::RawImage> backgroundObject; // empty: the RawImage of the child "Bg"
  Engine::Ref<Engine::SceneObject> firstShow;     // shown only on a first start after installation

  // Hides the error panel and resumes the flow from the step that failed.
  void OnClickTryAgain();

  State state() const { return state_; }
  // The last failure in words for a console or a log: the failure word or the
  // local error text, with its cause ("RemoteError: the answer has no \"list\"").
  const std::string& failure() const { return failure_; }
  // Called on every panel change ("wait", "loading", "error") with the panel's
  // text, and with each new progress line ("progress"); for console reporting.
  std::function<void(const std::string& panel, const std::string& text)> onReport;

  // Bytes of the pairs in flight: each pair's DownloadSize summed (32-bit sum).
  int32_t DownloadSize() const;

  // The flow's one native call, made once per start after the copies:
  // call_by_game(type, data) on the Java class `javaClassName`. The native bridge
  // lies above the update flow and installs it (Velmora::RegisterHostTypes);
  // while it is empty the call is skipped with an information line.
  using NativeCall = std::function<Engine::JavaResult<std::string>(
      const std::string& javaClassName, const std::string& type, const std::string& data)>;
  static inline NativeCall nativeCall;

  ~AutoUpdate() override;

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnFail(const std::string& msg) override;

 private:
  friend class PairLane;
  enum class Step { Read, Copy, Query, Save };

  Engine::Routine ReadBaseData();
  void CheckPackagedFiles(bool clearOld);
  void ClearOwnFiles(const std::string& data);
  std::optional<AutoUpdateConfig> ReadInstalledManifest() const;
  // Copies one packaged pair, without waiting a frame; false after showing the error.
  bool CopyPair(const std::string& file);
  void CheckRemote();
  Engine::Routine GetRemoteData();
  // With the setting offlineStart and a completed installed release, enters the
  // game with it after one warning naming `error`; false (nothing done) otherwise.
  bool OfflineStart(const std::string& error);
  // Whether the accepted answer is a staged release not yet out to this device
  // (StagedRollout.h): signed, of another version, with a share this device's
  // place is not below. Says which in one line either way.
  bool HeldBackByRollout() const;
  // Enters the game with `release` as the installed release (files in place).
  void EnterWith(const AutoUpdateConfig& release);
  // Enters the game with the installed release (the packaged one when none is
  // installed) after one warning: `why`, then the release's version.
  void EnterInstalled(const std::string& why);
  // Whether an installed manifest is here with a version and a file list: one
  // that a completed update saved.
  bool HasInstalledManifest() const;
  // The release this device has installed: the installed manifest, or the
  // packaged one before the first completed update.
  const AutoUpdateConfig& InstalledRelease() const;
  void StatsFiles();
  // An installed data file of the same family as `item` (an older version of
  // it), with its describe file, to assemble `item` from; nullopt when none is here.
  std::optional<Velmora::Support::DeltaSource> InstalledPredecessor(const AutoUpdateItem& item) const;
  // Starts pairs on idle downloaders while files remain and nothing failed;
  // once none is in flight, enters the game or shows the first failure.
  void DownloadNextFile();
  void OnPairDownloaded(PairLane& lane);
  void OnPairFailed(PairLane& lane, const std::string& msg);
  // The error panel for `word` and its cause, without the downloader's log line.
  void ShowFailure(const std::string& word, const std::string& cause);
  void EnterGame();
  std::string GetWord() const;
  // OnFail(word) with `cause` for failure().
  void Fail(const std::string& word, const std::string& cause);
  // A failed step: error panel with `text`; try-again repeats `step`. failure()
  // becomes `detail`, or `text` when that is empty.
  void ShowLocalError(Step step, const std::string& text, const std::string& detail = {});

  const std::string _key_local = "zarel.local";
  const std::string _key_remote = "zarel.remote";
  const std::string _key_install_version = "zarel.install_version";
  std::string _text;
  std::string _lastInstallVersion;
  std::string _baseDataPath;
  std::string _currDataPath;
  std::optional<AutoUpdateConfig> _baseData;
  std::optional<AutoUpdateConfig> _lastData;
  std::string _version;
  std::string _remoteURL;
  std::vector<std::pair<std::string, std::string>> _remoteForm;
  std::string _remoteResponse;
  std::optional<AutoUpdateConfig> _remoteData;
  std::string _remoteFile;
  int32_t _remoteFileSize = 0;
  int64_t _remoteFileTotalSize = 0;  // 64 bits: a release may pass 2 GiB
  int32_t _remoteFileCount = 0;
  int32_t _remoteFileCompleted = 0;
  bool _isDownloadCompleted = false;
  std::string _downloadTip = "{0} {1} ({2}/{3})";

  State state_ = State::Idle;
  Step failedStep_ = Step::Query;
  std::string copyFile_;  // the packaged entry being copied, for a retry
  std::vector<const AutoUpdateItem*> toFetch_;  // into _remoteData's list, in list order
  size_t nextToFetch_ = 0;
  std::vector<Engine::Ref<PairLane>> lanes_;  // one downloader per pair in flight
  bool startingPairs_ = false;                // DownloadNextFile is on the stack
  uint64_t pairsStarted_ = 0;
  std::optional<std::pair<std::string, std::string>> pairFailure_;  // the first (word, cause)
  std::string failCause_;  // handed from Fail to OnFail
  ReleaseRollback rollback_{""};  // on the data folder from Start
  bool startCounted_ = false;
  std::string failure_;
  AutoUpdateScreen screen_{*this};
};

}  // namespace App
