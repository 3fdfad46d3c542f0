#pragma once
// The world's side of a frame: the physics world made once, a step of it
// answered (the console's lines, the sounds, the runs), and what the frame
// shows of it between two steps.
namespace sim {
struct StepInput;
struct StepEvents;
}  // namespace sim

// Makes the simulation (app/Simulation) with its world, before the level's
// build adds the bodies.
void initPhysics();

// One step of 1/60 s with this input, and what the game does about what
// happened in it: "GameOver" and the fall's way back, the run's start and
// end, the judgement's sounds. Returns the step's events.
sim::StepEvents stepWorld(const sim::StepInput& input);

// Once a pass, after its steps: the bodies drawn `alpha` of the way from
// the pose before the last step to the last (0 to 1), the light that follows
// the player, the animation, the follow camera, the particles (the player's
// own trail when `moved`) and the ghost. Runs while paused too, with dt 0:
// the free camera still moves.
void showWorld(float dt, float alpha, bool moved);

// The end of a pass's steps: the next pass may say "YOU WON !" again (once
// a pass, from the first of its steps that finds the player beyond the goal
// line).
void tellPassJudgements();
