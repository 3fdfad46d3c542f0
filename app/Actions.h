#pragma once
// Carries out what the controls asked for (app/Controls.h): the play state's
// flags, counters and camera, the lines the game prints about them, and the
// calls into the physics world, GL and the window.
#include "app/Controls.h"

struct GLFWwindow;

// The play state as the controls' step reads it.
ControlView currentControlView();

// The comforts: F1, F2, P, M, F11 and F12, with their lines. `window` may be
// null (tests): fullscreen then only changes the flag.
void applyComforts(GLFWwindow* window, const WantedActions& wanted);

// The toggles, counters and free camera, with their lines; no GL, no
// physics. Each line is written before its flag flips and picks its word
// from the value before the flip.
void applyToPlayState(const WantedActions& wanted);

// The restart, the pushes on the player's body, the level body's turn, the
// textures' filtering and the debug drawing.
void applyToWorld(const WantedActions& wanted);

// All three, in that order: the order the game prints its lines in.
void applyWantedActions(GLFWwindow* window, const WantedActions& wanted);
