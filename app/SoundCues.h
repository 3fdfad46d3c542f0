#pragma once
// What the game's sounds are made from, decided without a sound device: the
// impacts heard in the world's contacts after each physics step, the player
// rolling on something, the rolling sound's smoothed loudness and pitch,
// and the goal and the fall as one cue each. app/Sound plays the result.
#include <array>

#include <glm/glm.hpp>

#include "core/Rules.h"

class btDispatcher;
class btCollisionObject;

namespace soundcues {

// A contact's impulse (summed over its points, N s) must pass this to be
// heard as a knock: a body resting under gravity pushes with about
// m g / 60 (0.16 for the player) per step, a rolling one not much more.
constexpr float ImpactThreshold = 1.2f;
// At this impulse and above a knock plays at full volume.
constexpr float LoudImpact = 10.0f;
// A body knocks at most once in this long (world seconds).
constexpr float ImpactGap = 0.25f;
// The rolling sound is at full volume and its highest pitch at this speed.
constexpr float RollFullSpeed = 15.0f;
// Below this speed the player counts as at rest (units per second).
constexpr float RollRestSpeed = 0.15f;
constexpr float RollLowPitch = 0.6f;
constexpr float RollHighPitch = 1.5f;
// The rolling sound follows its target with this time constant (seconds):
// fast enough to follow a push, slow enough that it never steps (clicks).
constexpr float RollSmoothing = 0.08f;

// At most this many knocks per pass and bodies remembered by the gate.
constexpr int MaxImpacts = 8;
constexpr int MaxBodies = 16;

// A knock's volume, 0 below the threshold, rising to 1 at LoudImpact.
float impactGain(float impulse);

struct Impact {
    glm::vec3 at{0.0f};
    float impulse = 0.0f;
    float gain = 0.0f;
};

// Lets each body knock at most once per ImpactGap, in fixed slots (the
// oldest slot goes to a new body when all are taken).
class ImpactGate {
public:
    bool allow(const void* body, double now);
    void forget() { slots = {}; }

private:
    struct Slot {
        const void* body = nullptr;
        double at = 0.0;
    };
    std::array<Slot, MaxBodies> slots{};
};

// The rolling sound's volume (0 to 1) and pitch factor.
struct RollVoice {
    float gain = 0.0f;
    float pitch = RollLowPitch;
};
// Where the rolling sound heads: silent unless the body touches something
// and moves; louder and higher with speed.
RollVoice rollTarget(bool touching, float speed);
// One pass's step of the smoothed voice towards the target, by dt.
RollVoice followRoll(const RollVoice& now, const RollVoice& target, float dt);

// One cue per event: the fanfare when the goal line is crossed (not on
// every pass beyond it), the fall sound on a loss.
struct JudgementCue {
    bool fanfare = false;
    bool fall = false;
};
class JudgementEar {
public:
    JudgementCue hear(rules::Judgement judgement);
    void forget() { last = rules::Judgement::Playing; }

private:
    rules::Judgement last = rules::Judgement::Playing;
};

// What the world's steps gave since the last pass's sounds were played.
struct Heard {
    // The player touches something (as of the last step).
    bool playerTouching = false;
    std::array<Impact, MaxImpacts> impacts{};
    int impactCount = 0;
    void clearImpacts() { impactCount = 0; }
};

// Listens to the world after each of its steps: its contact manifolds give
// the knocks (the loudest contact of each body, through the gate) and
// whether `player` touches something.
class WorldEar {
public:
    // `stepSeconds`: the step just taken, which advances the gate's clock.
    void afterStep(btDispatcher& dispatcher, const btCollisionObject* player, float stepSeconds);
    Heard heard;
    void forget() {
        heard = Heard();
        gate.forget();
        clock = 0.0;
    }

private:
    ImpactGate gate;
    double clock = 0.0;
};

}  // namespace soundcues
