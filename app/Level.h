#pragma once
struct GLFWwindow;
// Builds the level: lights, shader, objects, bodies, projector, animation.
void initScene(GLFWwindow* window);
