/*
 * Turns physics contacts and rule verdicts into volumes, pitches and cues, with no call to the
 * sound library. After each world step the contacts are reduced to one loudest knock per moving
 * body, gated by time, and appended to `heard`. Knocks pile up there until the caller clears them,
 * so a pass that ran several steps plays them together. The rolling voice instead is computed per
 * pass: a target from touch and speed, then a glide towards it.
 */
#include "app/SoundCues.h"

#include <algorithm>

#include <btBulletDynamicsCommon.h>

namespace soundcues {

// An impulse of 5.6 is halfway from 1.2 to 10, so t is 0.5 and the gain 0.625. The negated test
// also sends NaN to silence.
float impactGain(float impulse) {
    if (!(impulse > ImpactThreshold)) return 0.0f;
    // A faint knock is still heard: the range starts at a quarter.
    const float t = std::min(1.0f, (impulse - ImpactThreshold) / (LoudImpact - ImpactThreshold));
    return 0.25f + 0.75f * t;
}

// A refusal leaves the slot's time alone, so the gap runs from the last knock let through, and a
// steady hard contact can knock again.
bool ImpactGate::allow(const void* body, double now) {
    Slot* oldest = &slots[0];
    for (Slot& s : slots) {
        if (s.body == body) {
            if (now - s.at < ImpactGap) return false;
            s.at = now;
            return true;
        }
        if (s.body == nullptr || s.at < oldest->at) oldest = &s;
    }
    *oldest = Slot{body, now};
    return true;
}

RollVoice rollTarget(bool touching, float speed) {
    if (!touching || !(speed > RollRestSpeed)) return RollVoice{0.0f, RollLowPitch};
    const float t = std::min(1.0f, speed / RollFullSpeed);
    return RollVoice{t, RollLowPitch + (RollHighPitch - RollLowPitch) * t};
}

RollVoice followRoll(const RollVoice& now, const RollVoice& target, float dt) {
    if (!(dt > 0.0f)) return now;
    // The share of the way covered in dt: the same glide at any frame rate.
    const float k = 1.0f - std::exp(-dt / RollSmoothing);
    // With dt equal to RollSmoothing, k is about 0.63. While fading out the pitch stays put, so
    // the sound dies away without sliding down.
    RollVoice next;
    next.gain = now.gain + (target.gain - now.gain) * k;
    // The pitch glides as well, but only while it is heard.
    next.pitch = target.gain > 0.0f ? now.pitch + (target.pitch - now.pitch) * k : now.pitch;
    // The glide only approaches zero, so the last trace is cut to true silence.
    if (next.gain < 1e-4f && target.gain == 0.0f) next.gain = 0.0f;
    return next;
}

JudgementCue JudgementEar::hear(rules::Judgement judgement) {
    JudgementCue cue;
    cue.fanfare = judgement == rules::Judgement::Won && last != rules::Judgement::Won;
    cue.fall = judgement == rules::Judgement::Lost;
    last = judgement;
    return cue;
}

namespace {

// The loudest contact of one body in one step.
struct Loudest {
    const btCollisionObject* body = nullptr;
    float impulse = 0.0f;
    btVector3 at{0.0f, 0.0f, 0.0f};
};

// Once the table is full a new body is dropped, but those already in it can still get louder.
void note(std::array<Loudest, MaxBodies>& loudest, int& count, const btCollisionObject* body, float impulse,
          const btVector3& at) {
    for (int i = 0; i < count; ++i)
        if (loudest[i].body == body) {
            if (impulse > loudest[i].impulse) loudest[i] = Loudest{body, impulse, at};
            return;
        }
    if (count < MaxBodies) loudest[count++] = Loudest{body, impulse, at};
}

}  // namespace

void WorldEar::afterStep(btDispatcher& dispatcher, const btCollisionObject* player, float stepSeconds) {
    clock += static_cast<double>(stepSeconds);
    std::array<Loudest, MaxBodies> loudest{};
    int count = 0;
    bool touching = false;
    const int manifolds = dispatcher.getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        const int points = manifold->getNumContacts();
        if (points == 0) continue;
        const btCollisionObject* a = manifold->getBody0();
        const btCollisionObject* b = manifold->getBody1();
        float impulse = 0.0f;
        bool closed = false;
        btVector3 at(0.0f, 0.0f, 0.0f);
        float strongest = -1.0f;
        for (int p = 0; p < points; ++p) {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            // A point the bodies have drifted apart from is no touch.
            if (point.getDistance() <= 0.02f) closed = true;
            // Four points of 0.5 sum to 2.0 and pass the threshold, though none would alone; the
            // position comes from the strongest point.
            impulse += point.getAppliedImpulse();
            if (point.getAppliedImpulse() > strongest) {
                strongest = point.getAppliedImpulse();
                at = point.getPositionWorldOnB();
            }
        }
        if (closed && player && (a == player || b == player)) touching = true;
        // Tested after the touch, so a gentle contact still counts for rolling.
        if (!(impulse > ImpactThreshold)) continue;
        // The knock belongs to the moving bodies of the pair: both, when
        // two loose bodies meet.
        for (const btCollisionObject* body : {a, b})
            if (!body->isStaticOrKinematicObject()) note(loudest, count, body, impulse, at);
    }
    heard.playerTouching = touching;
    for (int i = 0; i < count; ++i) {
        // Checked before the gate, so a knock with no room does not use up its body's gap.
        if (heard.impactCount >= MaxImpacts) break;
        if (!gate.allow(loudest[i].body, clock)) continue;
        Impact& impact = heard.impacts[heard.impactCount++];
        impact.at = glm::vec3(loudest[i].at.x(), loudest[i].at.y(), loudest[i].at.z());
        impact.impulse = loudest[i].impulse;
        impact.gain = impactGain(loudest[i].impulse);
    }
}

}  // namespace soundcues
