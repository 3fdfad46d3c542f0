#include "app/PlayState.h"

#include "app/Comforts.h"
#include "app/Globals.h"
#include "app/Gamepad.h"
#include "app/Keyboard.h"
#include "app/Replays.h"
#include "app/Runs.h"
#include "app/Sound.h"
#include "render/DebugDrawer.h"

void resetPlayState() {
    flyingView = false;
    wireFrame = false;
    texFilterLinear = true;
    frustrumCulling = false;
    blending = true;
    settingsChanged = true;
    cellShadingAtt = 0;
    cellShadingCol = 0;
    levelAngle = 0.0;
    gameWon = false;
    flyPosition = flyStartPosition;
    flyFront = flyStartFront;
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
