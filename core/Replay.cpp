#include "core/Replay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Console.h"

namespace replay {

namespace {

constexpr double Pi = 3.14159265358979323846;
// A stored orientation this far from unit length was not made by the game
// (a float quaternion written and read back is off by about 1e-7).
constexpr float RotationSlack = 1e-3f;
// The header is a few short lines; anything longer is not one of ours.
constexpr std::size_t MaxHeaderBytes = 512;

void putFloat(std::string& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // Little-endian on every machine, so a file travels between them.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xffu));
}

std::uint32_t getWord(const char* at) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    return bits;
}

float getFloat(const char* at) {
    const std::uint32_t bits = getWord(at);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

ReadResult refuse(std::string reason) {
    ReadResult result;
    result.reason = std::move(reason);
    return result;
}

// Splits the header off the bytes, line by line.
class HeaderLines {
public:
    explicit HeaderLines(const std::string& bytes) : bytes(bytes) {}
    // The next line without its '\n'; false at the end of the bytes or
    // past the header's size.
    bool next(std::string& line) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos || end >= MaxHeaderBytes) return false;
        line.assign(bytes, at, end - at);
        at = end + 1;
        return true;
    }
    std::size_t offset() const { return at; }

private:
    const std::string& bytes;
    std::size_t at = 0;
};

// A header line that runs past the header's size, which the line reader
// would take for the end of the file: "" when there is none.
std::string overlongHeaderLine(const std::string& bytes) {
    std::size_t at = 0;
    for (int number = 1; at < bytes.size(); ++number) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos && bytes.size() <= MaxHeaderBytes) return "";  // cut short: told as such
        if (end == std::string::npos || end >= MaxHeaderBytes)
            return "a header line too long (line " + std::to_string(number) + " runs past byte " +
                   std::to_string(MaxHeaderBytes) + ")";
        if (bytes.compare(at, end - at, "data") == 0) return "";
        at = end + 1;
    }
    return "";
}

// "key value": the value when the key is right.
bool valueOf(const std::string& line, const char* key, std::string& value) {
    const std::size_t length = std::strlen(key);
    if (line.size() <= length + 1 || line.compare(0, length, key) != 0 || line[length] != ' ') return false;
    value = line.substr(length + 1);
    return true;
}

// Only as the game writes a count: "01" would read as 1 and write back as
// "1", and a file read must write back as it came.
bool parseCount(const std::string& text, std::size_t limit, std::size_t& out) {
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0')) return false;
    std::size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    if (value > limit) return false;
    out = value;
    return true;
}

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const glm::quat& q) {
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}
bool inside(const glm::vec3& v) {
    return std::fabs(v.x) <= LevelBound && std::fabs(v.y) <= LevelBound && std::fabs(v.z) <= LevelBound;
}

std::string at(const char* what, std::size_t index) {
    return std::string(what) + " (sample " + std::to_string(index) + ")";
}

// Why a sample cannot be shown, or "" when it can.
std::string checkSample(const Sample& sample, std::size_t index, float previousTime) {
    if (!std::isfinite(sample.time) || !std::isfinite(sample.levelAngle))
        return at("a number that is not finite", index);
    for (const BodyPose& body : sample.bodies)
        if (!finite(body.position) || !finite(body.orientation)) return at("a number that is not finite", index);
    if (index == 0 && sample.time != 0.0f) return at("the run does not start at 0 s", index);
    // A run is at most a day long, whatever its time line says.
    if (sample.time > static_cast<float>(MaxSeconds)) return at("a time beyond a day", index);
    if (index > 0 && !(sample.time > previousTime)) return at("times not rising", index);
    if (std::fabs(sample.levelAngle) > static_cast<float>(Pi) + RotationSlack)
        return at("a turn angle out of range", index);
    for (const BodyPose& body : sample.bodies) {
        if (!inside(body.position)) return at("a position outside the level", index);
        if (std::fabs(glm::length(body.orientation) - 1.0f) > RotationSlack)
            return at("a rotation that is none", index);
    }
    return "";
}

BodyPose mix(const BodyPose& a, const BodyPose& b, float f) {
    BodyPose pose;
    pose.position = a.position + (b.position - a.position) * f;
    // The shorter way round: q and -q are the same rotation.
    glm::quat to = b.orientation;
    if (glm::dot(a.orientation, to) < 0.0f) to = -to;
    pose.orientation = glm::normalize(glm::slerp(a.orientation, to, f));
    return pose;
}

float mixAngle(float a, float b, float f) {
    // Across the wrap at pi the short way, not back round the circle.
    float delta = b - a;
    if (delta > static_cast<float>(Pi)) delta -= static_cast<float>(2.0 * Pi);
    if (delta < -static_cast<float>(Pi)) delta += static_cast<float>(2.0 * Pi);
    return wrappedAngle(a + delta * f);
}

glm::vec3 heldInside(const glm::vec3& v) { return glm::clamp(v, glm::vec3(-LevelBound), glm::vec3(LevelBound)); }

}  // namespace

bool Input::operator==(const Input& other) const {
    return held == other.held && std::equal(std::begin(share), std::end(share), std::begin(other.share));
}

std::string write(const Run& run) {
    char line[160];
    std::string out;
    // A run without its inputs (read from a version 1 file) is written as
    // it came.
    const bool withInputs = !run.inputs.empty() && run.inputs.size() + 1 == run.samples.size();
    out.reserve(200 + run.samples.size() * SampleBytes + run.events.size() * EventBytes +
                run.inputs.size() * InputBytes);
    std::snprintf(line, sizeof line, "%s %d\nlevel %s\ntime %.17g\ndate %s\nbodies %d\n", Magic,
                  withInputs ? Version : 1, run.level.c_str(), run.seconds, run.date.c_str(), Bodies);
    out += line;
    std::snprintf(line, sizeof line, "samples %zu\nevents %zu\n", run.samples.size(), run.events.size());
    out += line;
    if (withInputs) {
        std::snprintf(line, sizeof line, "inputs %zu\n", run.inputs.size());
        out += line;
    }
    out += "data\n";
    for (const Sample& sample : run.samples) {
        putFloat(out, sample.time);
        putFloat(out, sample.levelAngle);
        for (const BodyPose& body : sample.bodies) {
            for (int i = 0; i < 3; ++i) putFloat(out, body.position[i]);
            putFloat(out, body.orientation.w);
            putFloat(out, body.orientation.x);
            putFloat(out, body.orientation.y);
            putFloat(out, body.orientation.z);
        }
    }
    for (const Event& event : run.events) {
        putFloat(out, event.time);
        const auto kind = static_cast<std::uint32_t>(event.kind);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((kind >> (8 * i)) & 0xffu));
    }
    if (withInputs)
        for (const Input& input : run.inputs) {
            out.push_back(static_cast<char>(input.held & 0xffu));
            out.push_back(static_cast<char>(input.held >> 8));
            for (std::uint8_t share : input.share) out.push_back(static_cast<char>(share));
        }
    return out;
}

ReadResult read(const std::string& bytes) {
    HeaderLines lines(bytes);
    std::string line, value;

    // The version first: a newer file's other lines are not ours to judge.
    if (!lines.next(line) || line.compare(0, std::strlen(Magic) + 1, std::string(Magic) + " ") != 0)
        return refuse("not a replay file");
    const std::string versionText = line.substr(std::strlen(Magic) + 1);
    std::size_t version = 0;
    if (!parseCount(versionText, 999999, version) || version == 0) return refuse("not a replay file");
    if (version > static_cast<std::size_t>(Version))
        return refuse("made by a newer game (format version " + versionText + ", this game reads " +
                      std::to_string(Version) + ")");

    if (const std::string why = overlongHeaderLine(bytes); !why.empty()) return refuse(why);
    ReadResult result;
    Run& run = result.run;
    if (!lines.next(line)) return refuse("cut short (in the header)");
    if (!valueOf(line, "level", value)) return refuse("no level named in the header");
    if (value != LevelName) return refuse("from another level (" + value.substr(0, 40) + ")");
    run.level = value;

    if (!lines.next(line)) return refuse("cut short (in the header)");
    if (!valueOf(line, "time", value)) return refuse("no run time in the header");
    char* end = nullptr;
    run.seconds = std::strtod(value.c_str(), &end);
    if (end != value.c_str() + value.size() || !std::isfinite(run.seconds) || !(run.seconds > 0.0) ||
        run.seconds > MaxSeconds)
        return refuse("a run time that is none (" + value.substr(0, 40) + ")");
    // Only as the game writes it: strtod would also take " .25", "+0.25"
    // or "0x1p-2", and a file read must write back as it came.
    char canonical[40];
    std::snprintf(canonical, sizeof canonical, "%.17g", run.seconds);
    if (value != canonical) return refuse("a run time not written as the game writes it (" + value.substr(0, 40) + ")");

    if (!lines.next(line)) return refuse("cut short (in the header)");
    if (!valueOf(line, "date", value) || !validDate(value)) return refuse("no date of the run in the header");
    run.date = value;

    std::size_t bodies = 0, samples = 0, events = 0;
    if (!lines.next(line)) return refuse("cut short (in the header)");
    if (!valueOf(line, "bodies", value) || !parseCount(value, 1000, bodies))
        return refuse("no count of bodies in the header");
    if (bodies != static_cast<std::size_t>(Bodies))
        return refuse("from another level (" + std::to_string(bodies) + " moving bodies, this level has " +
                      std::to_string(Bodies) + ")");
    if (!lines.next(line)) return refuse("cut short (in the header)");
    if (!valueOf(line, "samples", value) || !parseCount(value, 999999999, samples))
        return refuse("no count of samples in the header");
    if (samples < 2 || samples > MaxSamples)
        return refuse("too " + std::string(samples < 2 ? "few" : "many") + " samples (" + value + ")");
    if (!lines.next(line)) return refuse("cut short (in the header)");
    if (!valueOf(line, "events", value) || !parseCount(value, 999999999, events))
        return refuse("no count of events in the header");
    if (events > MaxEvents) return refuse("too many events (" + value + ", at most " + std::to_string(MaxEvents) + ")");
    std::size_t inputs = 0;
    if (version >= 2) {
        if (!lines.next(line)) return refuse("cut short (in the header)");
        if (!valueOf(line, "inputs", value) || !parseCount(value, 999999999, inputs))
            return refuse("no count of inputs in the header");
        // One input a step: the steps between the samples.
        if (inputs + 1 != samples) return refuse("not one input a step (" + value + " inputs)");
    }
    if (!lines.next(line)) return refuse("cut short (in the header)");
    if (line != "data") return refuse("no end of the header");

    // The counts give the size exactly: a copy cut off or padded is told.
    const std::size_t start = lines.offset();
    const std::size_t expected = samples * SampleBytes + events * EventBytes + inputs * InputBytes;
    const std::size_t got = bytes.size() - start;
    if (got < expected)
        return refuse("cut short (" + std::to_string(got) + " of " + std::to_string(expected) +
                      (inputs > 0 ? " bytes of samples, events and inputs)" : " bytes of samples and events)"));
    if (got > expected) return refuse("bytes after the end (" + std::to_string(got - expected) + ")");

    run.samples.resize(samples);
    const char* p = bytes.data() + start;
    float previous = 0.0f;
    for (std::size_t i = 0; i < samples; ++i) {
        Sample& sample = run.samples[i];
        sample.time = getFloat(p);
        sample.levelAngle = getFloat(p + 4);
        p += 8;
        for (BodyPose& body : sample.bodies) {
            body.position = glm::vec3(getFloat(p), getFloat(p + 4), getFloat(p + 8));
            body.orientation = glm::quat(getFloat(p + 12), getFloat(p + 16), getFloat(p + 20), getFloat(p + 24));
            p += 28;
        }
        if (std::string why = checkSample(sample, i, previous); !why.empty()) return refuse(why);
        previous = sample.time;
    }
    // The samples reach the run's time: the goal's sample is the last. A
    // run that keeps its inputs is held to its time by driving them again,
    // which tells more than a refusal would.
    if (version < 2 && std::fabs(static_cast<double>(previous) - run.seconds) > 1e-3)
        return refuse("the samples end at another time than the run's");

    // Events lie within the run: its time, or for a run held to its time by
    // its inputs, its samples.
    const double runEnd = version < 2 ? run.seconds : static_cast<double>(previous);
    run.events.resize(events);
    previous = 0.0f;
    for (std::size_t i = 0; i < events; ++i) {
        Event& event = run.events[i];
        event.time = getFloat(p);
        const std::uint32_t kind = getWord(p + 4);
        p += EventBytes;
        if (!std::isfinite(event.time)) return refuse("a number that is not finite (event " + std::to_string(i) + ")");
        if (event.time < previous || static_cast<double>(event.time) > runEnd + 1e-3)
            return refuse("event times out of order (event " + std::to_string(i) + ")");
        if (kind < static_cast<std::uint32_t>(EventKind::Start) || kind > static_cast<std::uint32_t>(EventKind::Goal))
            return refuse("an unknown event (event " + std::to_string(i) + ")");
        event.kind = static_cast<EventKind>(kind);
        previous = event.time;
    }

    run.inputs.resize(inputs);
    for (std::size_t i = 0; i < inputs; ++i) {
        Input& input = run.inputs[i];
        input.held =
            static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
        for (int k = 0; k < Pushes; ++k) input.share[k] = static_cast<std::uint8_t>(p[2 + k]);
        p += InputBytes;
        if (input.held & ~KnownInputBits) return refuse("an unknown control held (input " + std::to_string(i) + ")");
    }
    result.ok = true;
    return result;
}

std::string refusedLine(const std::string& path, const std::string& reason) {
    return "Replay " + shownName(path) + " refused: " + shownName(reason);
}

bool validDate(const std::string& date) {
    // "YYYY-MM-DD HH:MM:SS"
    if (date.size() != 19) return false;
    for (std::size_t i = 0; i < date.size(); ++i) {
        const char c = date[i];
        const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        if (separator) {
            if (c != (i == 10 ? ' ' : (i < 10 ? '-' : ':'))) return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    const int month = std::atoi(date.substr(5, 2).c_str());
    const int day = std::atoi(date.substr(8, 2).c_str());
    const int hour = std::atoi(date.substr(11, 2).c_str());
    const int minute = std::atoi(date.substr(14, 2).c_str());
    const int second = std::atoi(date.substr(17, 2).c_str());
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 && second <= 60;
}

float wrappedAngle(double radians) {
    if (!std::isfinite(radians)) return 0.0f;
    const double wrapped = std::remainder(radians, 2.0 * Pi);
    return static_cast<float>(std::clamp(wrapped, -Pi, Pi));
}

Sample poseAt(const std::vector<Sample>& samples, double t) {
    if (t <= samples.front().time) return samples.front();
    if (t >= samples.back().time) return samples.back();
    // The first sample after t; the one before it is at or before t.
    const auto after =
        std::upper_bound(samples.begin(), samples.end(), t, [](double time, const Sample& s) { return time < s.time; });
    const Sample& b = *after;
    const Sample& a = *(after - 1);
    const float f = static_cast<float>((t - a.time) / (b.time - a.time));
    Sample pose;
    pose.time = static_cast<float>(t);
    pose.levelAngle = mixAngle(a.levelAngle, b.levelAngle, f);
    for (int i = 0; i < Bodies; ++i) pose.bodies[i] = mix(a.bodies[i], b.bodies[i], f);
    return pose;
}

Recorder::Recorder(std::size_t capacity) : limit(std::min(capacity, MaxSamples)) {
    kept.reserve(limit);
    marks.reserve(MaxEvents);
    steps.reserve(limit);
}

void Recorder::begin(float levelAngle, const BodyPose* poses) {
    kept.clear();
    marks.clear();
    steps.clear();
    on = true;
    cut = false;
    done = false;
    sample(0.0, levelAngle, poses, true);
    event(0.0, EventKind::Start);
}

void Recorder::sample(double t, double levelAngle, const BodyPose* poses, bool always) {
    if (!on) return;
    if (!kept.empty()) {
        const double last = kept.back().time;
        // Times must rise; between steps the next pass fills in.
        if (!(static_cast<float>(t) > static_cast<float>(last))) return;
        if (!always && t - last < SampleStep * 0.999) return;
    }
    if (kept.size() >= limit) {
        // Never grow in a pass: the run is too long to keep.
        cut = true;
        on = false;
        return;
    }
    Sample sample;
    sample.time = static_cast<float>(t);
    sample.levelAngle = wrappedAngle(levelAngle);
    for (int i = 0; i < Bodies; ++i) {
        sample.bodies[i].position = finite(poses[i].position) ? heldInside(poses[i].position) : glm::vec3(0.0f);
        const glm::quat q = poses[i].orientation;
        const float length = glm::length(q);
        sample.bodies[i].orientation = finite(q) && length > 0.0f ? q / length : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    kept.push_back(sample);
}

void Recorder::step(const Input& input, double t, double levelAngle, const BodyPose* poses) {
    if (!on) return;
    const std::size_t before = kept.size();
    sample(t, levelAngle, poses, true);
    // A step whose sample was not kept (a full recorder) keeps no input.
    if (kept.size() > before) steps.push_back(input);
}

void Recorder::event(double t, EventKind kind) {
    if (!on || marks.size() >= MaxEvents) return;
    marks.push_back({static_cast<float>(t), kind});
}

void Recorder::finish(double t, double levelAngle, const BodyPose* poses) {
    if (!on) return;
    // The pass that crossed judged the pose its clock already reads: that
    // pose is the goal's sample, whatever was kept at that time before.
    if (!kept.empty() && kept.back().time == static_cast<float>(t)) kept.pop_back();
    sample(t, levelAngle, poses, true);
    event(t, EventKind::Goal);
    if (!on) return;  // it overflowed with the last sample
    on = false;
    // The last sample must be the goal's: a pass whose clock did not move
    // (a minimised window) leaves an earlier one last.
    done = !kept.empty() && kept.back().time == static_cast<float>(t) && kept.size() >= 2;
}

Run Recorder::take(double seconds, const std::string& date) const {
    Run run;
    run.seconds = seconds;
    run.date = date;
    if (!done) return run;
    run.samples = kept;
    run.events = marks;
    // Inputs only when every step of the run has its own.
    if (steps.size() + 1 == kept.size()) run.inputs = steps;
    return run;
}

void Playback::start(const Run* run) {
    watched = run && !run->samples.empty() ? run : nullptr;
    at = 0.0;
    speedIndex = NormalSpeed;
    paused = false;
}

double Playback::end() const { return watched ? watched->samples.back().time : 0.0; }

void Playback::advance(double dt) {
    if (!watched || paused || !(dt > 0.0)) return;
    at = std::min(at + dt * static_cast<double>(speed()), end());
}

void Playback::seek(double seconds) {
    if (!watched || !std::isfinite(seconds)) return;
    at = std::clamp(at + seconds, 0.0, end());
}

void Playback::faster() { speedIndex = std::min(speedIndex + 1, static_cast<int>(std::size(Speeds)) - 1); }
void Playback::slower() { speedIndex = std::max(speedIndex - 1, 0); }

Sample Playback::pose() const { return watched ? poseAt(watched->samples, at) : Sample(); }

SplitTimes splitTimesOf(const Run& run) {
    SplitTimes splits;
    for (double& t : splits.at) t = -1.0;
    SplitTracker tracker;
    tracker.reset();
    // A tracker against a run with no splits records the crossings alone.
    for (const Sample& sample : run.samples) {
        const float z = sample.bodies[PlayerBody].position.z;
        const int before = tracker.lastSplit();
        tracker.pass(sample.time, z, splits);
        for (int i = before + 1; i <= tracker.lastSplit(); ++i) splits.at[i] = tracker.crossing(i);
    }
    return splits;
}

void SplitTracker::reset() { *this = SplitTracker(); }

bool SplitTracker::pass(double t, float z, const SplitTimes& ghost) {
    if (!started) {
        started = true;
        previousT = t;
        previousZ = z;
        return false;
    }
    bool passed = false;
    // Each split once, the first time the body reaches it, in order.
    while (last + 1 < Splits) {
        const int next = last + 1;
        const float line = SplitSpacing * static_cast<float>(next + 1);
        if (z < line) break;
        // Where between the two passes the body crossed the line.
        const double f = z > previousZ ? static_cast<double>((line - previousZ) / (z - previousZ)) : 1.0;
        const double crossedAt = previousT + (t - previousT) * std::clamp(f, 0.0, 1.0);
        crossings[next] = crossedAt;
        last = next;
        if (ghost.at[next] >= 0.0) {
            diff = crossedAt - ghost.at[next];
            compared = next;
            passed = true;
        }
    }
    previousT = t;
    previousZ = z;
    return passed;
}

}  // namespace replay
