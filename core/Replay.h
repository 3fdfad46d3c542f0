#pragma once
// A run kept so that it can be shown again without the physics: the poses
// of the level's moving bodies and the level's turn angle at the world's
// step, and the run's events; since version 2 also every step's input, so
// that the run can be driven again and its time proven. The file format is
// in docs/replay-format.md.
//
// A replay file may come from someone else (a friend's run), so the reader
// trusts nothing in it: every count, time, coordinate and rotation is
// checked, and a file that fails is refused with a reason, never half read.
// Recording reserves all its memory up front: a pass of the game allocates
// nothing. No GL, no physics: plain floats and GLM.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace replay {

// The format's version; a file of a newer one is refused, since its bytes
// after the first line may mean something else. Version 1 has no inputs.
constexpr int Version = 2;
inline constexpr const char* Magic = "quillmere-replay";
// The one level; a file made on another is refused.
inline constexpr const char* LevelName = "climb";
// The moving bodies of the level, in this order: the player, the loose
// cube, the loose sphere.
constexpr int Bodies = 3;
constexpr int PlayerBody = 0;

// The recorder keeps a sample per world step (1/60 s) at most.
constexpr double SampleStep = 1.0 / 60.0;
// Ten minutes of samples: a run longer than that is not kept.
constexpr std::size_t MaxSamples = 10 * 60 * 60;
constexpr std::size_t MaxEvents = 16;
// The box every recorded position lies in: the level spans about 500 units
// along z; a loose body that fell off keeps falling and is held at the
// box's floor by the recorder.
constexpr float LevelBound = 5000.0f;
// A run's time: at most a day.
constexpr double MaxSeconds = 24.0 * 60.0 * 60.0;

// One step's input as a run keeps it: the controls that push the player or
// turn the level, held in that step (one bit each), and how far each push
// is held (255: all the way; a key always is, a stick may be less).
enum InputBit : std::uint16_t {
    PushForward = 1u << 0,
    PushRight = 1u << 1,
    PushLeft = 1u << 2,
    PushBack = 1u << 3,
    PushDown = 1u << 4,
    PushUp = 1u << 5,
    TurnIn = 1u << 6,
    TurnOut = 1u << 7,
};
constexpr std::uint16_t KnownInputBits = 0xff;
constexpr int Pushes = 6;  // the first six bits
constexpr std::uint8_t FullShare = 255;

struct Input {
    std::uint16_t held = 0;
    std::uint8_t share[Pushes] = {};
    bool operator==(const Input& other) const;
    bool operator!=(const Input& other) const { return !(*this == other); }
};

// Bytes of one sample, one event and one step's input in the file.
constexpr std::size_t SampleBytes = 4 * (2 + Bodies * 7);
constexpr std::size_t EventBytes = 8;
constexpr std::size_t InputBytes = 2 + Pushes;
// The largest file the game reads as a replay (the file gate's budget).
constexpr std::size_t MaxFileBytes = 4 * 1024 * 1024;

struct BodyPose {
    glm::vec3 position{0.0f};
    glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};
};

struct Sample {
    float time = 0.0f;        // run time, seconds
    float levelAngle = 0.0f;  // radians, in [-pi, pi]
    BodyPose bodies[Bodies];
};

enum class EventKind : std::uint32_t { Start = 1, Fall = 2, Restart = 3, Goal = 4 };

struct Event {
    float time = 0.0f;
    EventKind kind = EventKind::Start;
};

struct Run {
    std::string level = LevelName;
    double seconds = 0.0;  // the run's time, as its clock showed it
    std::string date;      // "YYYY-MM-DD HH:MM:SS"
    std::vector<Sample> samples;
    std::vector<Event> events;
    // Version 2: the input of every step of the run, one fewer than the
    // samples (sample k is the pose after step k; sample 0 the start).
    // Empty for a version 1 file.
    std::vector<Input> inputs;
};

// The file's bytes for a run.
std::string write(const Run& run);

struct ReadResult {
    bool ok = false;
    Run run;
    std::string reason;  // why it was refused, when not ok
};
// Reads a replay file's bytes; refuses anything the game did not write.
ReadResult read(const std::string& bytes);

// The one console line for a file that is refused.
std::string refusedLine(const std::string& path, const std::string& reason);

// Whether a date is written as "YYYY-MM-DD HH:MM:SS".
bool validDate(const std::string& date);

// The level's angle kept in [-pi, pi].
float wrappedAngle(double radians);

// The pose of the run at run time t, between the two samples around it
// (positions and the angle linearly, orientations by the shorter slerp);
// before the first sample the first, after the last the last. Needs at
// least one sample.
Sample poseAt(const std::vector<Sample>& samples, double t);

// Records one run at a time into memory reserved when it is made.
class Recorder {
public:
    explicit Recorder(std::size_t capacity = MaxSamples);

    // A run starts at run time 0 with these poses.
    void begin(float levelAngle, const BodyPose* poses);
    // A pass stepped the world and the run's clock reads t. Kept when at
    // least a step has passed since the last sample (or `always`, for the
    // goal's sample); a full recorder stops and marks the run as cut.
    void sample(double t, double levelAngle, const BodyPose* poses, bool always = false);
    // One world step of the run: its input and the poses it left, at run
    // time t. A run recorded this way keeps its inputs (version 2).
    void step(const Input& input, double t, double levelAngle, const BodyPose* poses);
    void event(double t, EventKind kind);
    // The run ended at the goal: its last sample is the pose that crossed.
    void finish(double t, double levelAngle, const BodyPose* poses);

    bool recording() const { return on; }
    bool overflowed() const { return cut; }
    bool finished() const { return done; }
    const std::vector<Sample>& samples() const { return kept; }
    const std::vector<Event>& events() const { return marks; }
    const std::vector<Input>& inputs() const { return steps; }
    std::size_t capacity() const { return limit; }
    // Stops without a finished run (a fall, a restart).
    void stop() { on = false; }

    // The finished run as a Run (this copies: call it once per run, not per
    // pass). Empty samples when the run did not finish whole.
    Run take(double seconds, const std::string& date) const;

private:
    // The run's length is held to what was asked and the reader takes,
    // whatever more the library reserved.
    std::size_t limit = MaxSamples;
    std::vector<Sample> kept;
    std::vector<Event> marks;
    std::vector<Input> steps;
    bool on = false;
    bool cut = false;
    bool done = false;
};

// Watching a kept run: a cursor over its run time that a pass moves on by
// its time times the speed; seeks and the end of the run hold it inside.
class Playback {
public:
    // The speeds the up and down arrows step through.
    static constexpr float Speeds[] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
    static constexpr int NormalSpeed = 2;
    static constexpr double SeekSeconds = 5.0;

    void start(const Run* run);
    void stop() { watched = nullptr; }
    bool active() const { return watched != nullptr; }

    // A pass of dt seconds: unless paused, the run time moves on by
    // dt * speed, stopping at the run's end.
    void advance(double dt);
    void seek(double seconds);
    void faster();
    void slower();
    void togglePause() { paused = !paused; }

    bool isPaused() const { return paused; }
    float speed() const { return Speeds[speedIndex]; }
    double time() const { return at; }
    double end() const;
    bool atEnd() const { return active() && at >= end(); }
    Sample pose() const;

private:
    const Run* watched = nullptr;
    double at = 0.0;
    int speedIndex = NormalSpeed;
    bool paused = false;
};

// The run's splits: every SplitSpacing units of z up to the goal line, the
// run time the player's body first passed each.
constexpr float SplitSpacing = 50.0f;
constexpr int Splits = 9;  // z = 50, 100, ... 450 (the goal line)

struct SplitTimes {
    double at[Splits];  // negative: not passed
};
// The splits of a kept run, from its samples (interpolated between the two
// samples around each crossing).
SplitTimes splitTimesOf(const Run& run);

// The splits of the run in play against a kept run's, pass by pass.
class SplitTracker {
public:
    void reset();
    // The player's body is at z at run time t (and was at the previous
    // pass's z before): true when a split was passed in this pass.
    bool pass(double t, float z, const SplitTimes& ghost);
    // Whether a split was compared with the kept run's yet, and the
    // difference at the last one (negative: ahead of the kept run).
    bool any() const { return compared >= 0; }
    double difference() const { return diff; }
    // The last split passed (-1: none) and when it was passed.
    int lastSplit() const { return last; }
    double crossing(int split) const { return crossings[split]; }

private:
    double previousT = 0.0;
    float previousZ = 0.0f;
    bool started = false;
    int last = -1;
    int compared = -1;
    double diff = 0.0;
    double crossings[Splits] = {};
};

}  // namespace replay
