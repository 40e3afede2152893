#pragma once
// The renderer: draws the world once a frame into the screen of the installed
// graphics context (GraphicsContext.h), and captures the screen.
//
// The frame's render step runs after LateUpdate and before the routines that
// wait for the end of the frame (World's FramePhase::Render hooks; Attach
// installs it in the current world), so end-of-frame routines and after-frame
// hooks see the finished picture. It draws, in order:
//   1. the screen cleared to opaque black;
//   2. every listed camera (Camera::allCameras, lowest depth first): its clear,
//      the sprite renderers, mesh renderers and world-space canvases on its
//      culling mask's layers (by sortingOrder, then hierarchy order), the
//      ScreenSpaceCamera canvases that name it, then its image effects;
//   3. the ScreenSpaceOverlay canvases (and ScreenSpaceCamera ones without a
//      live camera), by sortingOrder, equal orders in hierarchy order;
// then presents the screen. A canvas draws its graphics depth first in
// hierarchy order, clipped by the RectMask2D above them; graphics in a row
// with the same material and texture are one draw call.
//
// Without a graphics context every call here does nothing (CaptureScreen
// answers nullptr). Main thread only.

#include <memory>
#include <string>

#include "engine/render/Drawing.h"

namespace Engine {

class Camera;
class Texture2D;

class Renderer {
 public:
  // Adds the render step to the current world's frame (again after World::Reset).
  static void Attach();
  // Whether a graphics context is installed, so that frames are drawn.
  static bool available();

  // Draws one frame into the screen and presents it (the render step).
  static void RenderFrame();
  // Draws one camera now into its target, as the frame would.
  static void Render(Camera& camera);

  // What the last RenderFrame cost.
  static const RenderStats& lastFrame();

  // The screen as the last frame left it, as an RGBA32 texture (bottom row
  // first); nullptr without a graphics context. Every screen capture
  // (screenshots, `velmora run --screenshot`) goes through it.
  static std::shared_ptr<Texture2D> CaptureScreen();
  // Writes a texture as a PNG file (top row first, as image files go); false
  // with an error line when it cannot.
  static bool WritePng(const Texture2D& texture, const std::string& path);
};

}  // namespace Engine
