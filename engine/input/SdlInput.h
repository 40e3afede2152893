#pragma once
// The translation from SDL's events to the engine's input events, so a window
// that pumps SDL's queue feeds the input state (Input.h):
//
//   for (SDL_Event e; SDL_PollEvent(&e);) TranslateSdlEvent(e);
//
// Mouse motion, buttons (left 0, right 1, middle 2) and the wheel; finger
// touches (SDL's normalised positions times the screen size, the finger id as
// the touch id); keys, by their key code (held-key repeats are dropped; the
// Android back key is Escape); typed text; gyroscope sensor updates as the rotation rate.
// SDL counts y from the top of the window, the engine from the bottom of the
// screen (Device::screenWidth x screenHeight, which the window is sized to).

#include <cstdint>

union SDL_Event;

namespace Engine {

enum class KeyCode : int32_t;

// Posts the input events `event` stands for; false when it stands for none.
bool TranslateSdlEvent(const SDL_Event& event);
// The engine's key code of an SDL key code; KeyCode::None for a key the engine has no code for.
KeyCode KeyCodeOfSdlKey(int sdlKey);

}  // namespace Engine
