#pragma once
#include <glm/glm.hpp>

// Renders one frame: shadow passes, camera, uniforms, main pass, overlay.
void drawScene();

// Fits the viewport, the projection and the culling lens to the framebuffer
// (pixels, which differ from screen units on high-density screens). Returns
// false while it has no area (a minimised window): nothing is drawn then.
bool followFramebufferSize(int width, int height);

// Where the follow camera may stand: inside the level's box, not above 40
// nor below -20, and never further back than just behind the start. No GL.
glm::vec3 clampFollowEye(const glm::vec3& eye);
