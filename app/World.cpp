#include "app/World.h"

void initPhysics() {}
void updateScene(float) {}
