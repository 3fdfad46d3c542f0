#pragma once
#include <glm/glm.hpp>

// Renders one frame: shadow passes, uniforms, main pass, overlay, seen from
// the camera placeCamera last placed.
void drawScene();

// The camera of this pass: the follow camera behind the player where the
// picture shows it, or the free camera; the culling lens follows the player
// either way. The frame's update calls it before the draw, the particles'
// order and the sound's listener read it too.
void placeCamera();

// Fits the viewport, the projection and the culling lens to the framebuffer
// (pixels, which differ from screen units on high-density screens). Returns
// false while it has no area (a minimised window): nothing is drawn then.
bool followFramebufferSize(int width, int height);

// Where the follow camera may stand: inside the level's box, not above 40
// nor below -20, and never further back than just behind the start. No GL.
glm::vec3 clampFollowEye(const glm::vec3& eye);
