#include "app/Level.h"

void initScene(GLFWwindow*) {}
