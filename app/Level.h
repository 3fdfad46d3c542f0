#pragma once
struct GLFWwindow;
// Builds the level: lights, shader, objects, bodies, projector, animation.
void initScene(GLFWwindow* window);

// The projection and the culling frustum's lens for this width / height.
void setLens(float ratio);

// Sets the magnification and minification filter of every texture the level
// loaded (the objects' own textures and the particle clouds) to linear or to
// nearest.
void setTextureFiltering(bool linear);
