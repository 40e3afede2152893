/*
 * Shows the update flow's progress on the panels, labels and bar that the scene assigned to the
 * flow, and passes the changes on to the flow's onReport. It keeps no copy of those fields but
 * reads them from flow_ at each call, and any of them may be empty. ShowPanel reports a panel when
 * it goes from hidden to shown; progress lines are compared with lastProgress_ instead.
 */
#include "update/AutoUpdateScreen.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "core/AssetBundleLoader.h"
#include "engine/platform/Device.h"
#include "engine/scene/Log.h"
#include "engine/scene/Transform.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "net/Network.h"
#include "update/AutoUpdate.h"
#include "update/UpdateManifest.h"

namespace App {
namespace {

namespace fs = std::filesystem;
using Engine::Log;

void SetActive(const Engine::Ref<Engine::SceneObject>& object, bool active) {
  if (object) object->SetActive(active);
}

void SetLabel(const Engine::Ref<Engine::Text>& label, const std::string& text) {
  if (label) label->text = text;
}

}  // namespace

void AutoUpdateScreen::ShowBackground() {
  Engine::RawImage* widget = flow_.backgroundObject.get();
  // The search ends at the first child named "Bg", even if that one has no RawImage; then no
  // picture is shown.
  if (!widget) {
    for (Engine::SceneObject* child : flow_.transform().children()) {
      if (child->name == "Bg") {
        widget = child->GetBehaviour<Engine::RawImage>();
        break;
      }
    }
  }
  if (!widget) return;
  Engine::Ref<Engine::RawImage> target = widget;
  const std::string& image = flow_.backgroundImage;
  const std::string picture =
      (fs::path(Velmora::Core::AssetBundleLoader::Dir()) / (UpdateManifest::IsBlank(image) ? "loading.jpg" : image))
          .string();
  // A package that ships no picture has none to show: not worth a warning. (A
  // packaged folder given as a URI cannot be looked into; it is simply asked.)
  std::error_code error;
  if (picture.find("://") == std::string::npos && !fs::exists(picture, error)) {
    Log::Info("No background picture " + picture + " in the package; none is shown");
    return;
  }
  // The callback holds its own Ref and tests it, because it may run after this method has
  // returned.
  Velmora::Network::SharedNetwork().LoadTexture(
      picture,
      [target](const std::shared_ptr<Engine::Texture2D>& texture) {
        if (target) target->texture = texture;
      },
      {});
}

void AutoUpdateScreen::ReportWait() {
  const Engine::Text* label = WaitLabel();
  Report("wait", label ? label->text : "");
}

// The panel is activated before the report, since WaitLabel takes only active, enabled labels and
// the reported text comes from there.
void AutoUpdateScreen::ShowWait() {
  SetActive(flow_.waitPanel, true);
  ReportWait();
}

// Changes the label without a report; ReportWait sends the new text.
void AutoUpdateScreen::ShowWaitWord(const std::string& word) {
  if (Engine::Text* label = WaitLabel()) label->text = word;
}

void AutoUpdateScreen::ShowFirstStart(bool firstStart) { SetActive(flow_.firstShow, firstStart); }

void AutoUpdateScreen::ShowLoading(const std::string& word) {
  SetActive(flow_.waitPanel, false);
  SetLabel(flow_.loadingLabel, word);
  ShowPanel(flow_.loadingPanel, "loading", word);
}

void AutoUpdateScreen::ShowProgress(float progress, const std::string& line) {
  if (flow_.loadingBar) flow_.loadingBar->SetValue(progress);
  SetLabel(flow_.loadingLabel, line);
  // The bar moves on each call, but a line equal to the previous one is not reported again.
  if (line != lastProgress_) Report("progress", line);
  lastProgress_ = line;
}

// If the error panel is already up, the label takes the new text but no second report goes out.
void AutoUpdateScreen::ShowError(const std::string& text) {
  SetActive(flow_.loadingPanel, false);
  SetLabel(flow_.errLabel, text);
  ShowPanel(flow_.errPanel, "error", text);
}

void AutoUpdateScreen::HideError() { SetActive(flow_.errPanel, false); }

// Chinese devices get one sentence for all words, so the result does not tell failures apart; keep
// the raw word for that.
std::string AutoUpdateScreen::ErrorText(const std::string& word) {
  switch (Engine::Device::systemLanguage()) {
    case Engine::SystemLanguage::Chinese:
    case Engine::SystemLanguage::ChineseSimplified: return "网络出现错误，请重试";
    case Engine::SystemLanguage::ChineseTraditional: return "網絡出現錯誤，請重試";
    default: return word;
  }
}

void AutoUpdateScreen::ShowPanel(const Engine::Ref<Engine::SceneObject>& panel, const std::string& name,
                                 const std::string& text) {
  // Read before SetActive, after which the panel would already count as shown. Without a panel
  // each call counts as a change, so reports still go out.
  const bool changed = !panel || !panel->activeSelf();
  SetActive(panel, true);
  if (changed) Report(name, text);
}

void AutoUpdateScreen::Report(const std::string& panel, const std::string& text) const {
  // Calling an empty std::function would throw.
  if (flow_.onReport) flow_.onReport(panel, text);
}

// Gives the first active, enabled label below the wait panel, or null, which callers must test.
Engine::Text* AutoUpdateScreen::WaitLabel() const {
  if (!flow_.waitPanel) return nullptr;
  for (Engine::Text* label : flow_.waitPanel->GetBehavioursInChildren<Engine::Text>())
    if (label->isActiveAndEnabled()) return label;
  return nullptr;
}

}  // namespace App
