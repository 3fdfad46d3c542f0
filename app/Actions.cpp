/*
 * Carries one pass's control decisions between the global play state and the step that makes them.
 * currentControlView copies the globals out; the apply functions write the wanted changes back and
 * print lines about them. Counters and camera come back as finished values rather than
 * differences, so a view belongs to the same pass as the actions made from it. applyToWorld has to
 * follow applyToPlayState, because it passes on the texture filter flag that the latter has just
 * flipped.
 */
#include "app/Actions.h"

#include <cstdio>
#include <iostream>

#include <btBulletDynamicsCommon.h>

#include "app/Comforts.h"
#include "app/Globals.h"
#include "app/Replays.h"
#include "app/Level.h"
#include "app/Startup.h"
#include "app/Runs.h"
#include "render/DebugDrawer.h"
#include "scene/Player.h"

namespace {

// The word is picked from the value before the flip.
const char* onOff(bool wasOn) { return wasOn ? "Off" : "on"; }

// A flag that is false prints "on" and ends up true.
void toggle(bool& flag, const char* line) {
    std::cout << line << onOff(flag) << std::endl;
    flag = !flag;
}

// The player's body where the world has it: what a pause must keep still.
void printPlayerPlace(const char* line) {
    char text[128];
    // Without a player or a body the line still appears, with 0.000 for all three coordinates.
    btVector3 at(0.0f, 0.0f, 0.0f);
    if (playerObject && playerObject->getRigidBody())
        at = playerObject->getRigidBody()->getWorldTransform().getOrigin();
    std::snprintf(text, sizeof text, "%s, player at %.3f %.3f %.3f", line, static_cast<double>(at.x()),
                  static_cast<double>(at.y()), static_cast<double>(at.z()));
    std::cout << text << std::endl;
}

}  // namespace

ControlView currentControlView() {
    ControlView view;
    view.paused = comforts.paused;
    view.pausedInBackground = comforts.pausedInBackground;
    // Reading the focus loss also clears it, so this function is not a plain getter: a second call
    // in the same pass would report no loss and the background pause would not start.
    view.focusLost = takeFocusLoss();
    view.runOn = runClock().running();
    view.cellShadingCol = cellShadingCol;
    view.cellShadingAtt = cellShadingAtt;
    view.flyPosition = flyPosition;
    view.flyFront = flyFront;
    view.cameraUp = cameraUp;
    return view;
}

void applyComforts(GLFWwindow* window, const WantedActions& wanted) {
    if (wanted.flipHelp) {
        comforts.helpShown = !comforts.helpShown;
        std::cout << (comforts.helpShown ? "Key help shown" : "Key help hidden") << std::endl;
    }
    if (wanted.flipFrameRate) {
        comforts.frameRateShown = !comforts.frameRateShown;
        std::cout << (comforts.frameRateShown ? "Frame rate shown" : "Frame rate hidden") << std::endl;
    }
    if (wanted.flipPause) {
        comforts.paused = !comforts.paused;
        // A press of P ends the background reason in both directions, so a pause the player chose
        // is not shown as one caused by the window. stepControls does not ask for this flip and
        // the background pause in the same pass.
        comforts.pausedInBackground = false;
        printPlayerPlace(comforts.paused ? "Paused" : "Going on");
    }
    if (wanted.pauseInBackground) {
        comforts.paused = true;
        comforts.pausedInBackground = true;
        printPlayerPlace("Paused, the window is in the background");
    }
    if (wanted.flipMute) {
        comforts.muted = !comforts.muted;
        std::cout << (comforts.muted ? "sound: off" : "sound: on") << std::endl;
    }
    if (wanted.flipGhost) toggleGhost();
    if (wanted.flipFullscreen) switchFullscreen(window);
    if (wanted.screenshot) comforts.screenshotWanted = true;
}

void applyToPlayState(const WantedActions& wanted) {
    // These overwrite, they do not add. stepControls started from the view's counters, so 3 with
    // one increase arrives here as 4.
    cellShadingCol = wanted.cellShadingCol;
    cellShadingAtt = wanted.cellShadingAtt;
    // Unlike the four toggles below, the choice of camera does not set settingsChanged.
    if (wanted.flipFlyingView) toggle(flyingView, "flyingView switched ");
    if (wanted.flipWireFrame) {
        toggle(wireFrame, "wireFrame switched ");
        settingsChanged = true;
    }
    if (wanted.flipTexFilter) {
        // The line names the filter the textures get from this press.
        texFilterLinear = !texFilterLinear;
        std::cout << "Tex Filtering switched to " << (texFilterLinear ? "linear" : "nearest") << std::endl;
        settingsChanged = true;
    }
    if (wanted.flipCulling) {
        toggle(frustrumCulling, "frustrumCulling switched ");
        settingsChanged = true;
    }
    if (wanted.flipBlending) {
        toggle(blending, "Blending switched ");
        settingsChanged = true;
    }
    // A change made to the free camera after the view was taken, such as a mouse turn by
    // lookWithMouse, would be lost here.
    flyPosition = wanted.flyPosition;
    flyFront = wanted.flyFront;
    if (wanted.reportTrackingPos)
        std::cout << trackingPos.x << " - " << trackingPos.y << " - " << trackingPos.z << " - tracking pos"
                  << std::endl;
    // The same line either way.
    if (wanted.flipDebugDraw) std::cout << "debug on" << std::endl;
}

void applyToWorld(const WantedActions& wanted) {
    // The pushes, the turn and R go to the world's steps (app/Loop.cpp).
    if (wanted.flipTexFilter) setTextureFiltering(texFilterLinear);
    // A debug mode other than 0 goes back to 0, not just mode 1.
    if (wanted.flipDebugDraw) debugDrawer->setDebugMode(debugDrawer->getDebugMode() == 0 ? 1 : 0);
}

void applyWantedActions(GLFWwindow* window, const WantedActions& wanted) {
    applyComforts(window, wanted);
    applyToPlayState(wanted);
    applyToWorld(wanted);
}
