#pragma once
// What the update flow shows (AutoUpdate.h): the panels, labels and bar the
// scene gives the flow, its background picture, the error text for the device's
// language, and each change as a report to the flow's onReport.
//
// The screen keeps no scene objects of its own: it reads the flow's scene
// fields on every call, so an object that is gone is simply not shown. Only
// the last progress line is kept, so that a report is sent when it changes.
// Main thread only.

#include <string>

#include "engine/scene/SceneObject.h"
#include "engine/ui/Text.h"

namespace App {

class AutoUpdate;

class AutoUpdateScreen {
 public:
  explicit AutoUpdateScreen(AutoUpdate& flow) : flow_(flow) {}

  // The packaged picture in `backgroundObject`, or in the RawImage of the child
  // "Bg"; asked for in the background, not waited for. A package without the
  // picture shows none, with an information line.
  void ShowBackground();
  // Reports the wait panel's text ("wait"); ShowWait also shows the panel.
  void ReportWait();
  void ShowWait();
  // The wait panel's first active label shows `word`.
  void ShowWaitWord(const std::string& word);
  // `firstShow` is shown on a first start after installation and hidden otherwise.
  void ShowFirstStart(bool firstStart);
  // Hides the wait panel; the loading panel shows with `word` in its label ("loading").
  void ShowLoading(const std::string& word);
  // The bar at `progress` (0..1) and `line` in the loading label ("progress" when the line changed).
  void ShowProgress(float progress, const std::string& line);
  // Hides the loading panel; the error panel shows with `text` ("error").
  void ShowError(const std::string& text);
  void HideError();

  // The text the error panel shows for a failure word: one Chinese sentence on a
  // Chinese device, else the word itself.
  static std::string ErrorText(const std::string& word);

 private:
  void ShowPanel(const Engine::Ref<Engine::SceneObject>& panel, const std::string& name, const std::string& text);
  void Report(const std::string& panel, const std::string& text) const;
  Engine::Text* WaitLabel() const;  // the wait panel's first active label, or nullptr

  AutoUpdate& flow_;
  std::string lastProgress_;
};

}  // namespace App
