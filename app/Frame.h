#pragma once
// Renders one frame: shadow passes, camera, uniforms, main pass, overlay.
void drawScene();
