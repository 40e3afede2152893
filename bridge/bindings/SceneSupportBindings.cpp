// Scene support behaviours in the script API (managed/Support/SceneSupport.cs):
// windows, the drag and zoom movers and the camera blur. Tweens reach the
// script as ids (managed/Tweening/Tween.cs).
#include "ScriptBindings.g.h"
#include "bridge/ScriptApi.h"
#include "engine/scene/SceneObject.h"
#include "support/CameraEffects.h"
#include "support/Movers.h"
#include "support/Window.h"

using Velmora::ScriptApi::LiveOrRaise;
using Velmora::ScriptApi::Unwrap;

namespace Bindings {

namespace {

// Connects script behaviours for windows, movers, moving layers, camera blur and screen points to
// their native objects. Each entry resolves self with LiveOrRaise, directly or through a short
// helper, and when that gives null a getter returns 0 or false and an action does nothing. Other
// objects passed as arguments go through Unwrap, so a missing one is handed on as null or handled
// on the spot. Calls that start a tween return only its id, with 0 standing for a handle that did
// not resolve.
Velmora::Support::Window* LiveWindow(MonoObject* self) { return LiveOrRaise<Velmora::Support::Window>(self, "Window"); }
Velmora::Support::Moving2D* Live2D(MonoObject* self) { return LiveOrRaise<Velmora::Support::Moving2D>(self, "Moving2D"); }
Velmora::Support::Moving3D* Live3D(MonoObject* self) { return LiveOrRaise<Velmora::Support::Moving3D>(self, "Moving3D"); }
Velmora::Support::CameraBlur* LiveBlur(MonoObject* self) {
  return LiveOrRaise<Velmora::Support::CameraBlur>(self, "CameraBlur");
}

}  // namespace

// --- Window -------------------------------------------------------------------------

void Velmora_Support_Window_Monitoring(MonoObject* self, MonoObject* target, bool binding) {
  // The target may unwrap to null, and Monitoring then receives null; only a missing window stops
  // the call.
  if (auto* window = LiveWindow(self)) window->Monitoring(Unwrap<Engine::SceneObject>(target), binding);
}
void Velmora_Support_Window_Draw(MonoObject* self) {
  if (auto* window = LiveWindow(self)) window->Draw();
}
void Velmora_Support_Window_Copy(MonoObject* self, MonoObject* otherWindow) {
  auto* window = LiveWindow(self);
  if (!window) return;
  // Unwrap is used here because a missing other window is a valid request, not an error: it clears
  // this window's material. With LiveOrRaise the script would get an exception instead, and
  // passing null through is impossible since Copy takes a reference.
  if (auto* other = Unwrap<Velmora::Support::Window>(otherWindow))
    window->Copy(*other);
  else
    window->SetMaterial(nullptr);
}
// The null test comes first in the condition, so isSetUp is not called on a missing window. The
// script then reads false, the same as for a window that is not set up yet.
bool Velmora_Support_Window_get_isSetUp(MonoObject* self) {
  auto* window = LiveWindow(self);
  return window && window->isSetUp();
}
float Velmora_Support_Window_get_interval(MonoObject* self) {
  auto* window = LiveWindow(self);
  return window ? window->interval : 0;
}
// This setter and those for waitFrames, duration and stagger write the member as given. They do
// not call Draw, so a script that wants a redraw has to ask for it.
void Velmora_Support_Window_set_interval(MonoObject* self, float value) {
  if (auto* window = LiveWindow(self)) window->interval = value;
}
int32_t Velmora_Support_Window_get_waitFrames(MonoObject* self) {
  auto* window = LiveWindow(self);
  return window ? window->waitFrames : 0;
}
void Velmora_Support_Window_set_waitFrames(MonoObject* self, int32_t value) {
  if (auto* window = LiveWindow(self)) window->waitFrames = value;
}
float Velmora_Support_Window_get_duration(MonoObject* self) {
  auto* window = LiveWindow(self);
  return window ? window->duration : 0;
}
void Velmora_Support_Window_set_duration(MonoObject* self, float value) {
  if (auto* window = LiveWindow(self)) window->duration = value;
}
bool Velmora_Support_Window_get_stagger(MonoObject* self) {
  auto* window = LiveWindow(self);
  return window && window->stagger;
}
void Velmora_Support_Window_set_stagger(MonoObject* self, bool value) {
  if (auto* window = LiveWindow(self)) window->stagger = value;
}

// --- Moving2D -----------------------------------------------------------------------

void Velmora_Support_Moving2D_ResetPosition(MonoObject* self) {
  if (auto* mover = Live2D(self)) mover->ResetPosition();
}
void Velmora_Support_Moving2D_ResetZoom(MonoObject* self) {
  if (auto* mover = Live2D(self)) mover->ResetZoom();
}
// The three values are passed on in one call, so the mover gets the whole step at once and not
// axis by axis.
void Velmora_Support_Moving2D_Move(MonoObject* self, float x, float y, float z) {
  if (auto* mover = Live2D(self)) mover->Move(x, y, z);
}
bool Velmora_Support_Moving2D_get_input(MonoObject* self) {
  auto* mover = Live2D(self);
  return mover && mover->input;
}
// Writes the mover's input flag and nothing else: position and zoom are left alone, and the two
// reset calls above are there for those.
void Velmora_Support_Moving2D_set_input(MonoObject* self, bool value) {
  if (auto* mover = Live2D(self)) mover->input = value;
}

// --- Moving3D -----------------------------------------------------------------------

float Velmora_Support_Moving3D_GetX(MonoObject* self) {
  auto* mover = Live3D(self);
  return mover ? mover->GetX() : 0;
}
float Velmora_Support_Moving3D_GetY(MonoObject* self) {
  auto* mover = Live3D(self);
  return mover ? mover->GetY() : 0;
}
// Writes the angle directly and leaves no tween id behind. DOMove below is the call that takes a
// duration.
void Velmora_Support_Moving3D_SetX(MonoObject* self, float x) {
  if (auto* mover = Live3D(self)) mover->SetX(x);
}
void Velmora_Support_Moving3D_SetY(MonoObject* self, float y) {
  if (auto* mover = Live3D(self)) mover->SetY(y);
}
// One entry serves both axes: yaw true runs DOMoveY and false runs DOMoveX. With yaw true, angle
// 90 and duration 0.5 the call is DOMoveY(90, 0.5). Swapping the two branches would turn the
// script's vertical and horizontal moves around.
int32_t Velmora_Support_Moving3D_DOMove(MonoObject* self, bool yaw, float angle, float duration) {
  auto* mover = Live3D(self);
  if (!mover) return 0;
  // The parentheses matter: they let id() apply to whichever tween the condition picked, and not
  // just to the last branch.
  return static_cast<int32_t>((yaw ? mover->DOMoveY(angle, duration) : mover->DOMoveX(angle, duration)).id());
}
bool Velmora_Support_Moving3D_get_input(MonoObject* self) {
  auto* mover = Live3D(self);
  return mover && mover->input;
}
void Velmora_Support_Moving3D_set_input(MonoObject* self, bool value) {
  if (auto* mover = Live3D(self)) mover->input = value;
}

// --- MovingLayer --------------------------------------------------------------------

void Velmora_Support_MovingLayer_SetTarget(MonoObject* self, MonoObject* target) {
  // Only the layer has to be live. A target that unwraps to null is still passed to SetTarget.
  if (auto* layer = LiveOrRaise<Velmora::Support::MovingLayer>(self, "MovingLayer"))
    layer->SetTarget(Unwrap<Engine::SceneObject>(target));
}

// --- CameraBlur ---------------------------------------------------------------------

float Velmora_Support_CameraBlur_GetBlur(MonoObject* self) {
  auto* blur = LiveBlur(self);
  return blur ? blur->GetBlur() : 0;
}
// Sets the blur straight away, without a tween; NewBlurTween is the variant that takes a duration.
void Velmora_Support_CameraBlur_SetBlur(MonoObject* self, float value) {
  if (auto* blur = LiveBlur(self)) blur->SetBlur(value);
}
// The script gets the id of the tween that DOBlur returns. An id of 0 means that no blur was
// found, so no tween was started.
int32_t Velmora_Support_CameraBlur_NewBlurTween(MonoObject* self, float value, float duration) {
  auto* blur = LiveBlur(self);
  return blur ? static_cast<int32_t>(blur->DOBlur(value, duration).id()) : 0;
}
int32_t Velmora_Support_CameraBlur_get_zoom(MonoObject* self) {
  auto* blur = LiveBlur(self);
  return blur ? blur->zoom : 0;
}
// zoom is a whole number on both sides, so it is stored without conversion, unlike the blur value,
// which is a float and goes through SetBlur.
void Velmora_Support_CameraBlur_set_zoom(MonoObject* self, int32_t value) {
  if (auto* blur = LiveBlur(self)) blur->zoom = value;
}

// --- Point2D ------------------------------------------------------------------------

float Velmora_Support_Point2D_get_DistanceToScreen(MonoObject* self) {
  // Asks the point for its distance on each call and keeps no copy here. A result of 0 can be a
  // real distance or a handle that did not resolve.
  auto* point = LiveOrRaise<Velmora::Support::Point2D>(self, "Point2D");
  return point ? point->DistanceToScreen() : 0;
}

}  // namespace Bindings
