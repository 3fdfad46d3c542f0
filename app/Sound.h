#pragma once
// The game's sound: OpenAL Soft mixes on its own thread, the loop only
// hands it new values once per pass (no waiting on the device, no
// allocation, no look-up by name). Without a device everything here does
// nothing after one line at start-up, and the game plays exactly as
// without sound.
#include "app/SoundCues.h"

namespace sim {
class Simulation;
}

// Opens the default device (quietly: the sound libraries' own complaints
// stay off the console), loads the sound files and readies the voices.
// Prints "sound: no audio device, playing without sound" when there is no
// device, and one line per sound file it cannot read (that sound stays
// silent). `muted`: the game starts muted (--mute), as if M had been
// pressed (comforts.muted).
void startSound(bool muted);
// Releases the voices, the sounds, the context and the device.
void stopSound();
// Whether a device is open and the voices play.
bool soundPlaying();

// The world's ears: set on the simulation once it exists, called after
// each of its steps.
void listenToWorld(sim::Simulation& simulation);
// The rules' verdict in this pass: the goal's fanfare and the fall's sound.
void hearJudgement(rules::Judgement judgement);
// As at start-up: nothing heard, no knock remembered, the rolling sound
// silent.
void forgetSounds();
// Whether the open device is still there (a USB headset pulled out, a
// sound server gone): asked about once a second. Tests replace it.
extern bool (*soundDeviceConnected)();
// What the world's ears have heard (tests).
const soundcues::Heard& heardSounds();

// One pass: the listener at the camera that drew the frame, the rolling
// sound after the player, the knocks and cues heard since the last pass, the
// pass being `frameTime` seconds long; quiet while muted (comforts.muted) or
// while the window shows nothing (`visible` false), held while paused. A
// device that has gone is let go of with one line, "sound: audio device
// lost, playing without sound", and the game plays on.
void soundStep(float frameTime, bool visible);
