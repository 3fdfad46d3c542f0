#pragma once
// The physics world and the per-frame game rules.
void initPhysics();
void updateScene(float dt);
