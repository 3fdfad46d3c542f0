#include "app/PlayState.h"

#include "app/Comforts.h"
#include "app/Globals.h"
#include "app/Gamepad.h"
#include "app/Keyboard.h"
#include "app/Replays.h"
#include "app/Runs.h"
#include "app/Simulation.h"
#include "app/Sound.h"
#include "render/DebugDrawer.h"

void resetPlayState() {
#define QUILLMERE_RESET(type, name, value) name = value;
    QUILLMERE_PLAY_START(QUILLMERE_RESET)
#undef QUILLMERE_RESET
    // The level unturned and not won; the bodies stay where they are.
    if (simulation) {
        simulation->turnLevelTo(0.0);
        simulation->setWon(false);
    }
    comforts = ComfortState();
    forgetKeyPresses();
    forgetGamepad();
    forgetSounds();
    forgetMouseDrag();
    // A focus loss from before the reset belongs to no run of this one.
    takeFocusLoss();
    resetRuns();
    resetReplays();
    if (debugDrawer) debugDrawer->setDebugMode(0);
}
