#pragma once
// Renders one frame: shadow passes, camera, uniforms, main pass, overlay.
void drawScene();

// Fits the viewport, the projection and the culling lens to the framebuffer
// (pixels, which differ from screen units on high-density screens). Returns
// false while it has no area (a minimised window): nothing is drawn then.
bool followFramebufferSize(int width, int height);
