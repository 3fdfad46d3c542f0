#pragma once
// The game's rules in one place: where the player loses, wins and starts
// over, the gravity before and after a win, and how the world is stepped.
// Plain numbers and pure functions, so that the game, the tests and the
// tools read the same values and the judgement can be tried without a world.

namespace rules {

struct Vector {
    float x, y, z;
};

// The world's gravity while playing, and after the win: the player is lifted
// away and drifts back over the level.
inline constexpr Vector NormalGravity{0.0f, -9.81f, 0.0f};
inline constexpr Vector LiftingGravity{0.0f, 9.81f, -3.0f};

// Below this height the player has fallen off the level.
inline constexpr float LossHeight = -100.0f;
// Beyond this z the player has reached the goal.
inline constexpr float GoalLine = 450.0f;
// Above this height the lifted player starts over.
inline constexpr float RestartHeight = 200.0f;

// Where the player starts, and starts over after a fall or a win, and the
// mass of a started-over body (the level gives the first body its own).
inline constexpr Vector StartPosition{0.0f, 15.0f, 0.0f};
inline constexpr float RestartMass = 1.5f;

// The world steps in fixed steps of 1/60 s, at most this many per pass.
inline constexpr int MaxSubSteps = 200;
inline constexpr float FixedStep = 1.0f / 60.0f;

// What the player's position means for the game in this pass. A fall wins
// over a win: a player below the level beyond the goal line has lost.
enum class Judgement { Playing, Lost, Won };

constexpr Judgement judge(float y, float z) {
    if (y < LossHeight) return Judgement::Lost;
    if (z > GoalLine) return Judgement::Won;
    return Judgement::Playing;
}

// After a win: whether the lifted player is high enough to start over.
constexpr bool liftedToRestart(float y) { return y > RestartHeight; }

}  // namespace rules
