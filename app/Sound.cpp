#include "app/Sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "app/Comforts.h"
#include "app/Globals.h"
#include "app/Simulation.h"
#include "core/DataPaths.h"
#include "core/FileGate.h"
#include "core/SoundFiles.h"
#include "scene/Player.h"

using soundfiles::Sound;

namespace {

// Knocks that may sound at once; a new one takes the oldest voice.
constexpr int KnockVoices = 4;
// World sounds are at full volume up to about the follow camera's distance
// from the player and fade with distance beyond.
constexpr float ReferenceDistance = 10.0f;

struct Engine {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    // 0 for a sound whose file could not be read: its voice never plays.
    ALuint buffers[soundfiles::SoundCount] = {};
    ALuint roll = 0, fanfare = 0, fall = 0;
    ALuint knocks[KnockVoices] = {};
    int nextKnock = 0;
    // The state last handed to OpenAL, so that a pass calls it only on a
    // change.
    bool held = false;
    float listenerGain = 1.0f;
    // Pass time since the device was last asked whether it is there.
    float sinceDeviceAsked = 0.0f;
    soundcues::RollVoice rollVoice;
};
Engine engine;

soundcues::WorldEar worldEar;
soundcues::JudgementEar judgementEar;
bool fanfareCued = false, fallCued = false;

ALuint buffer(Sound s) { return engine.buffers[static_cast<int>(s)]; }

// ALSA writes its errors to standard error unless told otherwise; OpenAL
// Soft's ALSA back end opens the same library, so this handler quiets it
// too.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// libsndfile reads the bytes the file gate already read, never the path:
// a pipe or a device in a sound's place cannot hold up the start.
struct MemoryFile {
    const std::string& bytes;
    sf_count_t at = 0;
};

sf_count_t memoryLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t size = static_cast<sf_count_t>(file->bytes.size());
    sf_count_t to = offset;
    if (whence == SEEK_CUR) to += file->at;
    if (whence == SEEK_END) to += size;
    if (to < 0 || to > size) return -1;
    file->at = to;
    return to;
}

sf_count_t memoryRead(void* out, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t left = static_cast<sf_count_t>(file->bytes.size()) - file->at;
    const sf_count_t n = count < left ? count : left;
    if (n <= 0) return 0;
    std::memcpy(out, file->bytes.data() + file->at, static_cast<size_t>(n));
    file->at += n;
    return n;
}

sf_count_t memoryWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t memoryTell(void* user) { return static_cast<MemoryFile*>(user)->at; }

// One sound file into an OpenAL buffer; 0 and one line when it cannot.
ALuint loadSound(const soundfiles::SoundFile& f) {
    const std::string shown = std::string("resources/") + f.file;
    const GatedFile gated = readGatedFile(dataPath(shown), FileKind::Sound);
    if (!gated.ok) {
        std::cout << "sound: could not read " << shown << " (" << (gated.missing ? "no such file" : gated.reason)
                  << "), it stays silent" << std::endl;
        return 0;
    }
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    MemoryFile memory{gated.bytes};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file) {
        std::cout << "sound: could not read " << shown << " (" << sf_strerror(nullptr) << "), it stays silent"
                  << std::endl;
        return 0;
    }
    std::vector<short> samples;
    const char* problem = nullptr;
    // Mono only: OpenAL places mono sounds in the world and plays anything
    // else as it is.
    if (info.channels != 1)
        problem = "not mono";
    else if (info.frames <= 0 || info.frames > 60 * info.samplerate)
        problem = "no length or too long";
    else {
        samples.resize(static_cast<size_t>(info.frames));
        if (sf_readf_short(file, samples.data(), info.frames) != info.frames) problem = "cut short";
    }
    sf_close(file);
    if (problem) {
        std::cout << "sound: could not read " << shown << " (" << problem << "), it stays silent" << std::endl;
        return 0;
    }
    ALuint id = 0;
    alGetError();
    alGenBuffers(1, &id);
    alBufferData(id, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * sizeof(short)),
                 info.samplerate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &id);
        std::cout << "sound: could not read " << shown << " (OpenAL refused it), it stays silent" << std::endl;
        return 0;
    }
    return id;
}

ALuint newVoice(ALuint sound, bool inWorld) {
    ALuint id = 0;
    alGenSources(1, &id);
    alSourcei(id, AL_BUFFER, static_cast<ALint>(sound));
    if (inWorld) {
        alSourcef(id, AL_REFERENCE_DISTANCE, ReferenceDistance);
    } else {
        // Heard as if at the listener: the goal and the fall are news for
        // the player, wherever the camera is.
        alSourcei(id, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(id, AL_POSITION, 0.0f, 0.0f, 0.0f);
    }
    return id;
}

void play(ALuint voice, ALuint sound) {
    if (sound == 0) return;
    alSourcePlay(voice);  // from the start, also when it still plays
}

void allVoices(void (*each)(ALuint)) {
    for (ALuint id : {engine.roll, engine.fanfare, engine.fall}) each(id);
    for (ALuint id : engine.knocks) each(id);
}

void tick(btDynamicsWorld* world, btScalar stepSeconds) {
    const btCollisionObject* player = playerObject ? playerObject->getRigidBody() : nullptr;
    worldEar.afterStep(*world->getDispatcher(), player, stepSeconds);
}

void placeListener() {
    const glm::vec3 at = cameraPosition;
    const glm::vec3 front = cameraTarget - cameraPosition;
    const ALfloat orientation[6] = {front.x, front.y, front.z, cameraUp.x, cameraUp.y, cameraUp.z};
    alListener3f(AL_POSITION, at.x, at.y, at.z);
    alListenerfv(AL_ORIENTATION, orientation);
}

void followPlayer(float dt) {
    btRigidBody* body = playerObject ? playerObject->getRigidBody() : nullptr;
    float speed = 0.0f;
    btVector3 at(0.0f, 0.0f, 0.0f);
    if (body) {
        speed = body->getLinearVelocity().length();
        at = body->getWorldTransform().getOrigin();
    }
    const soundcues::RollVoice target = soundcues::rollTarget(worldEar.heard.playerTouching, speed);
    engine.rollVoice = soundcues::followRoll(engine.rollVoice, target, dt);
    alSourcef(engine.roll, AL_GAIN, engine.rollVoice.gain);
    alSourcef(engine.roll, AL_PITCH, engine.rollVoice.pitch);
    alSource3f(engine.roll, AL_POSITION, at.x(), at.y(), at.z());
}

void playHeard() {
    const soundcues::Heard& heard = worldEar.heard;
    for (int i = 0; i < heard.impactCount; ++i) {
        const soundcues::Impact& impact = heard.impacts[i];
        const ALuint voice = engine.knocks[engine.nextKnock];
        engine.nextKnock = (engine.nextKnock + 1) % KnockVoices;
        alSourceStop(voice);
        alSource3f(voice, AL_POSITION, impact.at.x, impact.at.y, impact.at.z);
        alSourcef(voice, AL_GAIN, impact.gain);
        // Harder knocks sound a little lower.
        alSourcef(voice, AL_PITCH, 1.15f - 0.3f * impact.gain);
        play(voice, buffer(Sound::Impact));
    }
    if (fanfareCued) play(engine.fanfare, buffer(Sound::Fanfare));
    if (fallCued) play(engine.fall, buffer(Sound::Fall));
}

void forgetHeard() {
    worldEar.heard.clearImpacts();
    fanfareCued = false;
    fallCued = false;
}

// OpenAL Soft's ALC_EXT_disconnect; a device without the extension is
// taken to stay.
bool askDevice() {
    if (!alcIsExtensionPresent(engine.device, "ALC_EXT_disconnect")) return true;
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(engine.device, alcGetEnumValue(engine.device, "ALC_CONNECTED"), 1, &connected);
    return connected != ALC_FALSE;
}

}  // namespace

bool (*soundDeviceConnected)() = askDevice;

void startSound(bool muted) {
    // --mute is M pressed before the first pass, whether or not a device opens.
    comforts.muted = muted;
    if (engine.device) return;
    // The libraries speak for themselves only if asked to: OpenAL Soft's
    // log level and PipeWire's (OpenAL Soft's first choice on Debian 13,
    // whose client library complains of a missing server or config), both
    // kept when the player set one, and ALSA's error handler.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    setenv("PIPEWIRE_DEBUG", "0", 0);
    snd_lib_error_set_handler(quietAlsa);
    engine.device = alcOpenDevice(nullptr);
    if (engine.device) {
        engine.context = alcCreateContext(engine.device, nullptr);
        if (!engine.context || !alcMakeContextCurrent(engine.context)) {
            if (engine.context) alcDestroyContext(engine.context);
            engine.context = nullptr;
            alcCloseDevice(engine.device);
            engine.device = nullptr;
        }
    }
    if (!engine.device) {
        std::cout << "sound: no audio device, playing without sound" << std::endl;
        return;
    }
    for (const soundfiles::SoundFile& f : soundfiles::Files) engine.buffers[static_cast<int>(f.sound)] = loadSound(f);

    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    engine.roll = newVoice(buffer(Sound::Roll), true);
    alSourcei(engine.roll, AL_LOOPING, AL_TRUE);
    // The loop runs from the start at no volume: it is only ever faded in
    // and out, never started or stopped, so it cannot click.
    alSourcef(engine.roll, AL_GAIN, 0.0f);
    play(engine.roll, buffer(Sound::Roll));
    for (ALuint& knock : engine.knocks) knock = newVoice(buffer(Sound::Impact), true);
    engine.fanfare = newVoice(buffer(Sound::Fanfare), false);
    engine.fall = newVoice(buffer(Sound::Fall), false);
    engine.listenerGain = muted ? 0.0f : 1.0f;
    alListenerf(AL_GAIN, engine.listenerGain);
}

void stopSound() {
    if (!engine.device) return;
    allVoices([](ALuint id) {
        alSourceStop(id);
        alDeleteSources(1, &id);
    });
    for (ALuint& id : engine.buffers)
        if (id != 0) alDeleteBuffers(1, &id);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(engine.context);
    alcCloseDevice(engine.device);
    engine = Engine();
}

bool soundPlaying() { return engine.context != nullptr; }

void listenToWorld(sim::Simulation& simulation) { simulation.listen(tick); }

void hearJudgement(rules::Judgement judgement) {
    const soundcues::JudgementCue cue = judgementEar.hear(judgement);
    fanfareCued = fanfareCued || cue.fanfare;
    fallCued = fallCued || cue.fall;
}

void forgetSounds() {
    worldEar.forget();
    judgementEar.forget();
    forgetHeard();
    engine.rollVoice = soundcues::RollVoice();
}

const soundcues::Heard& heardSounds() { return worldEar.heard; }

void soundStep(float frameTime, bool visible) {
    if (engine.context) {
        engine.sinceDeviceAsked += frameTime;
        if (engine.sinceDeviceAsked >= 1.0f) {
            engine.sinceDeviceAsked = 0.0f;
            if (!soundDeviceConnected()) {
                std::cout << "sound: audio device lost, playing without sound" << std::endl;
                stopSound();
            }
        }
    }
    if (!engine.context) {
        forgetHeard();
        return;
    }
    const float gain = comforts.muted || !visible ? 0.0f : 1.0f;
    if (gain != engine.listenerGain) {
        alListenerf(AL_GAIN, gain);
        engine.listenerGain = gain;
    }
    // Paused: every voice holds where it is, and goes on from there.
    if (worldPaused() != engine.held) {
        engine.held = worldPaused();
        if (engine.held)
            allVoices([](ALuint id) { alSourcePause(id); });
        else
            allVoices([](ALuint id) {
                ALint now = 0;
                alGetSourcei(id, AL_SOURCE_STATE, &now);
                if (now == AL_PAUSED) alSourcePlay(id);
            });
    }
    if (engine.held) return;
    placeListener();
    followPlayer(frameTime);
    playHeard();
    forgetHeard();
}
