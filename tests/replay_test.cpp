// Kept runs without a window: the file format (a round trip, and every way a
// file someone else made is refused), the recorder (memory reserved up
// front, a sample per world step, the goal's sample last), the pose between
// two samples, watching a run (speeds, pause, seeks, the end) and the
// splits against a kept run.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "core/FileGate.h"
#include "core/Replay.h"
#include "core/Rules.h"

namespace {

using ::testing::HasSubstr;
using replay::BodyPose;
using KeptRun = replay::Run;
using replay::Sample;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// A straight run along z at 25 units a second, turning the player about x,
// the loose bodies standing; `seconds` long, a sample every world step.
KeptRun straightRun(double seconds = 20.0) {
    // The text edits further down depend on what this builder makes: a 2 s run gives the header
    // lines "time 2", "samples 121" and "events 2". Changing its length, rate or events means
    // changing those strings as well.
    KeptRun run;
    run.seconds = seconds;
    run.date = "2026-12-16 16:08:31";
    // The loop below runs to this number inclusive, so there is one sample more than there are
    // steps: 2 s gives 120 steps and 121 samples, 20 s gives 1201.
    const int steps = static_cast<int>(std::lround(seconds * 60.0));
    for (int i = 0; i <= steps; ++i) {
        Sample s;
        // The last sample takes its time from the run's length rather than from i / 60, so the two
        // agree even for a length that is no whole number of steps. The reader refuses samples
        // that end at another time than the header's.
        s.time = i == steps ? static_cast<float>(seconds) : static_cast<float>(i / 60.0);
        s.bodies[0].position = glm::vec3(0.0f, 15.0f, 25.0f * s.time);
        // The angle in radians equals the time in seconds, so consecutive samples differ in
        // rotation as well as in place.
        s.bodies[0].orientation = glm::angleAxis(s.time, glm::vec3(1.0f, 0.0f, 0.0f));
        s.bodies[1].position = glm::vec3(0.0f, 15.0f, 0.0f);
        s.bodies[2].position = glm::vec3(0.0f, 15.0f, 20.0f);
        run.samples.push_back(s);
    }
    run.events = {{0.0f, replay::EventKind::Start}, {static_cast<float>(seconds), replay::EventKind::Goal}};
    return run;
}

// Swaps the first match for other text, which may be longer or shorter. When the text to replace
// is missing the calling test fails, because otherwise an unchanged good file would be read and
// the case would test nothing.
std::string replaced(std::string bytes, const std::string& from, const std::string& to) {
    // The first match is the one wanted: the header's text lines come before the samples' raw
    // bytes, where the same characters could turn up by chance.
    const std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return bytes;
}

TEST(ReplayFile, ARunReadsBackExactlyAndATwentySecondRunIsSmall) {
    const KeptRun run = straightRun(20.0);
    const std::string bytes = replay::write(run);
    // 1201 samples within 204800 bytes leaves about 170 bytes for a sample, header and events
    // included.
    EXPECT_LT(bytes.size(), 200u * 1024u);
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // tests that the file begins with these two lines.
    EXPECT_EQ(bytes.rfind("quillmere-replay 1\nlevel climb\n", 0), 0u);

    const replay::ReadResult back = replay::read(bytes);
    ASSERT_TRUE(back.ok) << back.reason;
    EXPECT_EQ(back.run.seconds, run.seconds);
    EXPECT_EQ(back.run.date, run.date);
    ASSERT_EQ(back.run.samples.size(), run.samples.size());
    // Comparing bytes is stricter than comparing floats with ==, which would let 0.0 pass for
    // -0.0. It holds as long as a Sample is plain data without pointers.
    EXPECT_EQ(std::memcmp(back.run.samples.data(), run.samples.data(), run.samples.size() * sizeof(Sample)), 0);
    ASSERT_EQ(back.run.events.size(), 2u);
    EXPECT_EQ(back.run.events[1].kind, replay::EventKind::Goal);
    // Writing the run that was read must give the same bytes again, so nothing is lost or rounded
    // on the way, the text of the time included.
    EXPECT_EQ(replay::write(back.run), bytes);
}

TEST(ReplayFile, TheLongestRunTheRecorderKeepsPassesTheFileGate) {
    replay::Recorder recorder;
    EXPECT_EQ(recorder.capacity(), replay::MaxSamples);
    KeptRun run = straightRun(1.0);
    // The samples added here keep a Sample's default pose, so the read below also needs that
    // default to be acceptable: finite, within the level and with a rotation that is not zero.
    run.samples.resize(replay::MaxSamples);
    for (std::size_t i = 0; i < run.samples.size(); ++i) run.samples[i].time = static_cast<float>(i / 60.0);
    // Taken from the last sample after its rounding to float, so the header's time and the
    // samples' end are the same number.
    run.seconds = run.samples.back().time;
    run.events.clear();
    const std::string bytes = replay::write(run);
    // Two limits apply to a kept run, the file gate's budget for this kind and the format's own
    // size. Raising MaxSamples or adding to a Sample can break either one.
    EXPECT_LE(bytes.size(), fileBudget(FileKind::Replay));
    EXPECT_LE(bytes.size(), replay::MaxFileBytes);
    EXPECT_TRUE(replay::read(bytes).ok) << replay::read(bytes).reason;
}

// Every way a file is refused, each with the words its one line carries.
struct Refusal {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits, as GoogleTest demands.
    const char* name;
    // A function rather than ready bytes, so that the edit runs inside the test, where a failed
    // expectation in it is counted against the right case.
    std::function<std::string()> bytes;
    // A part of the reader's reason, not the whole of it. Where a case names a sample, event or
    // byte count, that number is checked too.
    std::string reason;
};

// Changes the run before it is written, so the header's counts still fit the data and the changed
// value is what the reader meets. It relies on the writer passing bad values such as NaN through
// as they are.
std::string withSample(const std::function<void(KeptRun&)>& change) {
    KeptRun run = straightRun(2.0);
    change(run);
    return replay::write(run);
}

// Must stay above the table: globals in one source file are built from top to bottom, and the
// table's CutByOneByte row already uses this string while it is being built.
const std::string good = replay::write(straightRun(2.0));

// Header cases edit the text of the good file, value cases change the run before writing, and the
// cut cases shorten the bytes. In CutByOneByte the data begins 5 characters after the position of
// "data\n", so the full length is size - position - 5, and with the last byte gone 6 is subtracted
// instead.
const Refusal refusals[] = {
    {"Empty", [] { return std::string(); }, "not a replay file"},
    {"OtherText", [] { return std::string("41.270 2026-12-16 16:08:31\n"); }, "not a replay file"},
    {"VersionZero", [] { return replaced(good, "replay 1\n", "replay 0\n"); }, "not a replay file"},
    {"VersionNotANumber", [] { return replaced(good, "replay 1\n", "replay 1x\n"); }, "not a replay file"},
    {"VersionWithALeadingZero", [] { return replaced(good, "replay 1\n", "replay 01\n"); }, "not a replay file"},
    {"BodiesWithALeadingZero", [] { return replaced(good, "bodies 3", "bodies 03"); }, "no count of bodies"},
    {"SamplesWithALeadingZero", [] { return replaced(good, "samples 121\n", "samples 0121\n"); },
     "no count of samples"},
    {"NewerVersion", [] { return replaced(good, "replay 1\n", "replay 99\n"); }, "newer game (format version 99"},
    {"OtherLevel", [] { return replaced(good, "level climb", "level dunes"); }, "another level (dunes)"},
    {"OtherBodies", [] { return replaced(good, "bodies 3", "bodies 4"); }, "another level (4 moving bodies"},
    {"CutInTheHeader", [] { return good.substr(0, 30); }, "cut short (in the header)"},
    {"CutInHalf", [] { return good.substr(0, good.size() / 2); }, "cut short ("},
    // Cut within the events, which come after the samples: the words say both.
    {"CutByOneByte", [] { return good.substr(0, good.size() - 1); },
     "cut short (" + std::to_string(good.size() - good.find("data\n") - 6) + " of " +
         std::to_string(good.size() - good.find("data\n") - 5) + " bytes of samples and events)"},
    // A header line far longer than the game writes is not a file cut short.
    {"LevelLineOfAMegabyte", [] { return replaced(good, "level climb", "level " + std::string(1 << 20, 'x')); },
     "a header line too long (line 2 runs past byte 512)"},
    {"LineWithoutItsEndPastTheHeader", [] { return std::string("quillmere-replay 1\nlevel ") + std::string(600, 'x'); },
     "a header line too long (line 2"},
    {"BytesAfter", [] { return good + "x"; }, "bytes after the end (1)"},
    {"TimeNaN", [] { return replaced(good, "time 2\n", "time nan\n"); }, "a run time that is none"},
    {"TimeNegative", [] { return replaced(good, "time 2\n", "time -2\n"); }, "a run time that is none"},
    {"TimeTrailing", [] { return replaced(good, "time 2\n", "time 2s\n"); }, "a run time that is none"},
    {"TimeWrittenOddly", [] { return replaced(good, "time 2\n", "time  2.0\n"); }, "not written as the game writes it"},
    {"TimeInHex", [] { return replaced(good, "time 2\n", "time 0x2p0\n"); }, "not written as the game writes it"},
    {"BadDate", [] { return replaced(good, "2026-12-16", "2026-13-16"); }, "no date"},
    {"TooFewSamples", [] { return withSample([](KeptRun& r) { r.samples.resize(1); }); }, "too few samples"},
    {"TooManySamples", [] { return replaced(good, "samples 121\n", "samples 999999\n"); }, "too many samples"},
    {"TooManyEvents", [] { return replaced(good, "events 2\n", "events 17\n"); }, "too many events (17, at most 16)"},
    {"EventsNotACount", [] { return replaced(good, "events 2\n", "events two\n"); }, "no count of events"},
    {"NaNPosition", [] { return withSample([](KeptRun& r) { r.samples[7].bodies[0].position.y = NaN; }); },
     "not finite (sample 7)"},
    {"InfTime", [] { return withSample([](KeptRun& r) { r.samples[3].time = Inf; }); }, "not finite (sample 3)"},
    {"NaNRotationOfALooseBody",
     [] { return withSample([](KeptRun& r) { r.samples[9].bodies[2].orientation.x = NaN; }); },
     "not finite (sample 9)"},
    {"NaNAngle", [] { return withSample([](KeptRun& r) { r.samples[4].levelAngle = NaN; }); }, "not finite (sample 4)"},
    {"OutsideTheLevel", [] { return withSample([](KeptRun& r) { r.samples[5].bodies[1].position.x = 1e6f; }); },
     "outside the level (sample 5)"},
    {"TimesStanding", [] { return withSample([](KeptRun& r) { r.samples[6].time = r.samples[5].time; }); },
     "times not rising (sample 6)"},
    {"TimesFalling", [] { return withSample([](KeptRun& r) { r.samples[6].time = r.samples[4].time; }); },
     "times not rising (sample 6)"},
    {"NotStartingAtZero", [] { return withSample([](KeptRun& r) { r.samples[0].time = -0.5f; }); },
     "does not start at 0 s"},
    {"AngleOutOfRange", [] { return withSample([](KeptRun& r) { r.samples[2].levelAngle = 10.0f; }); },
     "turn angle out of range (sample 2)"},
    {"NoRotation",
     [] { return withSample([](KeptRun& r) { r.samples[8].bodies[0].orientation = glm::quat(0, 0, 0, 0); }); },
     "rotation that is none (sample 8)"},
    {"SamplesEndEarly", [] { return replaced(good, "time 2\n", "time 3\n"); }, "end at another time"},
    {"EventsOutOfOrder",
     [] {
         return withSample([](KeptRun& r) {
             // Both times lie within the 2 s run, so it is their order that is refused, at the
             // second event. The next case breaks the other bound, with 9 s in a run of 2 s.
             r.events = {{1.0f, replay::EventKind::Start}, {0.5f, replay::EventKind::Goal}};
         });
     },
     "event times out of order (event 1)"},
    {"EventAfterTheEnd", [] { return withSample([](KeptRun& r) { r.events[1].time = 9.0f; }); },
     "event times out of order (event 1)"},
    {"UnknownEvent",
     [] { return withSample([](KeptRun& r) { r.events[0].kind = static_cast<replay::EventKind>(7); }); },
     "an unknown event (event 0)"},
};

// GoogleTest finds this through the argument's namespace and prints the case's name in its
// messages, instead of dumping the struct's bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class ReplayRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ReplayRefusal, IsRefusedWithItsReason) {
    // The unchanged file must be accepted first. Otherwise a fault in the writer could make the
    // cases fail for reasons that have nothing to do with their edits.
    ASSERT_TRUE(replay::read(good).ok) << replay::read(good).reason;
    const replay::ReadResult result = replay::read(GetParam().bytes());
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.reason, HasSubstr(GetParam().reason));
    // The reader must hand back no samples on failure, even when the bad value comes late, as with
    // sample 9 or an event after all the samples.
    EXPECT_TRUE(result.run.samples.empty()) << "a refused file is not half read";
    const std::string line = replay::refusedLine("friend.qreplay", result.reason);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_THAT(line, HasSubstr("friend.qreplay"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplayRefusal, ::testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The promise is one line: a name with a newline in it must not break it,
// nor may an escape sequence in the name or in the file's own words reach
// the terminal.
TEST(ReplayFile, TheRefusalIsOneLineWhateverTheFileIsCalledOrHolds) {
    const std::string name = "/tmp/a\nReplay best.qreplay refused\x1b[2J.qreplay";
    // The level's name is quoted in the reason, which gives the file's own bytes a way into the
    // printed line. Here they are an escape and a bell character.
    const replay::ReadResult result = replay::read(replaced(good, "level climb", "level \x1b]0;owned\x07"));
    ASSERT_FALSE(result.ok);
    const std::string line = replay::refusedLine(name, result.reason);
    // The doubled backslashes stand for visible text: the newline comes out as the two characters
    // \n and the escape byte as the four characters \x1b, in the file's name and in the reason
    // alike.
    EXPECT_EQ(line,
              "Replay /tmp/a\\nReplay best.qreplay refused\\x1b[2J.qreplay refused: from another level "
              "(\\x1b]0;owned\\x07)");
}

// The poses a pass hands the recorder.
struct Poses {
    BodyPose bodies[replay::Bodies];
};
// Sets the place of body 0 alone; the other bodies keep their default pose.
Poses playerAt(float z) {
    Poses p;
    p.bodies[0].position = glm::vec3(0.0f, 15.0f, z);
    return p;
}

TEST(ReplayRecorder, KeepsASamplePerWorldStepWhateverThePassRateAndNeverGrows) {
    // Room for 600 samples, far more than the 91 or so this test makes, so running out of memory
    // plays no part here.
    replay::Recorder recorder(600);
    // The address is taken before the first sample. If the vector ever grew it would move, and the
    // comparison at the end would show it.
    const Sample* memory = recorder.samples().data();
    Poses poses = playerAt(0.0f);
    recorder.begin(0.0f, poses.bodies);

    // Passes four times faster than the world's step, then four times
    // slower: a sample per step, then one per pass.
    double t = 0.0;
    // Counting covers just the passes. Setting up the recorder may allocate, and so may the
    // expectations, so both stay outside.
    countAllocations = true;
    for (int i = 0; i < 240; ++i) {
        // Four passes make one step, so these 240 passes should leave 60 samples.
        t += replay::SampleStep / 4.0;
        poses = playerAt(static_cast<float>(t));
        recorder.sample(t, 0.0, poses.bodies);
    }
    for (int i = 0; i < 30; ++i) {
        // Each pass now spans four steps but adds a single sample, so 30 passes leave 30: the gaps
        // are not filled with made-up poses.
        t += replay::SampleStep * 4.0;
        recorder.sample(t, 0.0, poses.bodies);
    }
    // A pass whose clock stood (a minimised window) adds nothing.
    recorder.sample(t, 0.0, poses.bodies);
    countAllocations = false;
#ifdef QUILLMERE_COUNT_ALLOCATIONS
    // Checked only in builds that define the macro. The address check below works in all of them.
    EXPECT_EQ(allocations.load(), 0);
#endif
    EXPECT_EQ(recorder.samples().data(), memory);
    // One for the start, 60 from the short passes and 30 from the long ones. The sample of leeway
    // is for rounding: a sum of quarter steps can land just short of a whole step.
    EXPECT_NEAR(static_cast<double>(recorder.samples().size()), 1 + 60 + 30, 1.0);
    // Strictly rising, since the reader refuses two equal times. The repeated pass above would
    // break this if it were kept.
    for (std::size_t i = 1; i < recorder.samples().size(); ++i)
        EXPECT_GT(recorder.samples()[i].time, recorder.samples()[i - 1].time);
}

TEST(ReplayRecorder, TheGoalsSampleIsLastAndTheRunReadsBack) {
    replay::Recorder recorder;
    Poses poses = playerAt(0.0f);
    recorder.begin(0.0f, poses.bodies);
    // Passes a little shorter than a step: the goal's pass comes soon after
    // the last kept sample and must be kept all the same.
    double t = 0.0;
    // 101 passes of 0.016 s end at 1.616 s, with the player at z = 48.48.
    for (int i = 0; i < 101; ++i) {
        t += 0.016;
        poses = playerAt(static_cast<float>(t * 30.0));
        recorder.sample(t, 0.0, poses.bodies);
    }
    EXPECT_FALSE(recorder.finished());
    // Given the same time as the last pass above. Whether or not that pass was kept, the time must
    // appear once, or the reader would refuse the run as not rising.
    recorder.finish(t, 0.0, poses.bodies);
    ASSERT_TRUE(recorder.finished());
    EXPECT_EQ(recorder.samples().back().time, static_cast<float>(t));
    EXPECT_EQ(recorder.events().back().kind, replay::EventKind::Goal);

    // The run keeps its time as a double while the last sample holds it rounded to float, so the
    // reader has to accept that small difference as the same end.
    const KeptRun run = recorder.take(t, "2026-12-17 10:00:00");
    const replay::ReadResult back = replay::read(replay::write(run));
    ASSERT_TRUE(back.ok) << back.reason;
    EXPECT_EQ(back.run.samples.back().bodies[0].position.z, static_cast<float>(t * 30.0));
}

TEST(ReplayRecorder, WhatTheWorldGivesIsHeldToWhatTheReaderTakes) {
    // A loose body fallen far below the level, a turned level past a full
    // turn, a rotation not quite of unit length: the game's own file must
    // never be one it refuses.
    replay::Recorder recorder;
    Poses poses = playerAt(0.0f);
    poses.bodies[1].position = glm::vec3(0.0f, -1e7f, 0.0f);
    poses.bodies[2].position = glm::vec3(NaN, 0.0f, 0.0f);
    // A quaternion of length 2 with w first: still no turn at all, but it needs scaling back to
    // unit length.
    poses.bodies[0].orientation = glm::quat(2.0f, 0.0f, 0.0f, 0.0f);
    recorder.begin(0.0f, poses.bodies);
    // 7.5 radians is past a full turn and comes back as 7.5 - 6.2832 = 1.2168. The goal's -20
    // takes the same path and becomes about -1.1504.
    recorder.sample(0.5, 7.5, poses.bodies);
    recorder.finish(1.0, -20.0, poses.bodies);
    const replay::ReadResult back = replay::read(replay::write(recorder.take(1.0, "2026-12-17 10:00:00")));
    ASSERT_TRUE(back.ok) << back.reason;
    // Sample 0 is the start and sample 2 the goal, so sample 1 is the one taken at 0.5 s. The
    // fallen body is held at the bound instead of being left out.
    EXPECT_EQ(back.run.samples[1].bodies[1].position.y, -replay::LevelBound);
    EXPECT_NEAR(back.run.samples[1].levelAngle, std::remainder(7.5, 2.0 * M_PI), 1e-5);
}

TEST(ReplayRecorder, ARunLongerThanItsMemoryIsNotKept) {
    replay::Recorder recorder(10);
    Poses poses = playerAt(0.0f);
    recorder.begin(0.0f, poses.bodies);
    // The start already took one of the ten places, so these twenty steps run out of room about
    // halfway.
    for (int i = 1; i <= 20; ++i) recorder.sample(i / 60.0, 0.0, poses.bodies);
    EXPECT_TRUE(recorder.overflowed());
    EXPECT_EQ(recorder.capacity(), 10u);
    // Finishing after an overflow must not count: the samples stop well before the goal, and a run
    // kept from them would lack its end.
    recorder.finish(1.0, 0.0, poses.bodies);
    EXPECT_FALSE(recorder.finished());
    EXPECT_TRUE(recorder.take(1.0, "2026-12-17 10:00:00").samples.empty());
}

TEST(ReplayRecorder, AFallOrARestartLeavesNoRunToKeep) {
    replay::Recorder recorder;
    Poses poses = playerAt(0.0f);
    recorder.begin(0.0f, poses.bodies);
    recorder.sample(0.5, 0.0, poses.bodies);
    recorder.event(0.5, replay::EventKind::Fall);
    recorder.stop();
    // Reaching the goal after a stop changes nothing, so a late call cannot revive a run that
    // ended in a fall.
    recorder.finish(0.6, 0.0, poses.bodies);
    EXPECT_FALSE(recorder.finished());
    // An empty list of samples is how the recorder says that there is no run to keep, so a caller
    // has to look at it before writing.
    EXPECT_TRUE(recorder.take(0.6, "2026-12-17 10:00:00").samples.empty());
}

// Two samples a step apart for the interpolation's cases.
std::vector<Sample> twoSamples(const glm::quat& from, const glm::quat& to, float angleFrom, float angleTo) {
    std::vector<Sample> samples(2);
    // The first sample's time is left at its default, taken as 0 here. With the second at 0.5 s, a
    // time of 0.25 is halfway and 0.125 a quarter of the way.
    samples[1].time = 0.5f;
    samples[0].bodies[0].position = glm::vec3(0.0f, 10.0f, 100.0f);
    samples[1].bodies[0].position = glm::vec3(2.0f, 10.0f, 110.0f);
    samples[0].bodies[0].orientation = from;
    samples[1].bodies[0].orientation = to;
    samples[0].levelAngle = angleFrom;
    samples[1].levelAngle = angleTo;
    return samples;
}

TEST(ReplayPose, BetweenTwoSamplesAndBeyondThem) {
    const glm::vec3 x(1.0f, 0.0f, 0.0f);
    const glm::quat quarter = glm::angleAxis(glm::radians(90.0f), x);
    struct Case {
        const char* name;
        glm::quat from, to;
        float angleFrom, angleTo;
        double t;
        glm::vec3 position;
        float degreesAboutX;  // of the player's orientation
        float angle;
    };
    const float pi = static_cast<float>(M_PI);
    // The quarter case needs a turn at even speed: 0.125 / 0.5 = 0.25 of 90 degrees is 22.5,
    // whereas blending the quaternions linearly and normalising gives about 21.6, outside the
    // tolerance. Halfway, both give 45. Over the wrap the angles are 0.2 apart the short way, so
    // the middle is pi; a plain average would give 0. Times outside the samples give the nearest
    // end's pose.
    const Case cases[] = {
        {"halfway", glm::quat(1, 0, 0, 0), quarter, 0.0f, 0.2f, 0.25, {1.0f, 10.0f, 105.0f}, 45.0f, 0.1f},
        {"a quarter", glm::quat(1, 0, 0, 0), quarter, 0.0f, 0.2f, 0.125, {0.5f, 10.0f, 102.5f}, 22.5f, 0.05f},
        // The same rotation written as -q: the pose turns the short way.
        {"sign flipped", glm::quat(1, 0, 0, 0), -quarter, 0.0f, 0.0f, 0.25, {1.0f, 10.0f, 105.0f}, 45.0f, 0.0f},
        // The level's angle across the wrap at pi, the short way.
        {"angle over the wrap",
         glm::quat(1, 0, 0, 0),
         glm::quat(1, 0, 0, 0),
         pi - 0.1f,
         -pi + 0.1f,
         0.25,
         {1.0f, 10.0f, 105.0f},
         0.0f,
         pi},
        {"before the first", glm::quat(1, 0, 0, 0), quarter, 0.0f, 0.2f, -3.0, {0.0f, 10.0f, 100.0f}, 0.0f, 0.0f},
        {"after the last", glm::quat(1, 0, 0, 0), quarter, 0.0f, 0.2f, 9.0, {2.0f, 10.0f, 110.0f}, 90.0f, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sample pose = replay::poseAt(twoSamples(c.from, c.to, c.angleFrom, c.angleTo), c.t);
        EXPECT_NEAR(pose.bodies[0].position.x, c.position.x, 1e-4f);
        EXPECT_NEAR(pose.bodies[0].position.z, c.position.z, 1e-4f);
        const glm::quat expected = glm::angleAxis(glm::radians(c.degreesAboutX), x);
        // A quaternion and its negative are the same rotation, so the sign of the dot product is
        // dropped.
        EXPECT_NEAR(std::fabs(glm::dot(pose.bodies[0].orientation, expected)), 1.0f, 1e-5f);
        // The difference is taken modulo a full turn, so -pi is as good an answer as pi.
        EXPECT_NEAR(std::fabs(std::remainder(pose.levelAngle - c.angle, 2.0f * pi)), 0.0f, 1e-4f);
    }
}

TEST(ReplayPlayback, SpeedsPauseSeeksAndTheEnd) {
    const KeptRun run = straightRun(20.0);
    replay::Playback playback;
    EXPECT_FALSE(playback.active());
    playback.start(&run);
    ASSERT_TRUE(playback.active());
    EXPECT_EQ(playback.speed(), 1.0f);

    // A second of passes at 1x: the player 25 units on.
    for (int i = 0; i < 60; ++i) playback.advance(1.0 / 60.0);
    EXPECT_NEAR(playback.time(), 1.0, 1e-9);
    EXPECT_NEAR(playback.pose().bodies[0].position.z, 25.0f, 1e-3f);

    struct Step {
        std::function<void()> act;
        double seconds;  // of passes after it
        // The playback's time after the row's passes, counted from the run's start. The rows share
        // one playback, so each begins where the row before it ended, and moving a row changes the
        // numbers after it.
        double expected;
        float speed;
    };
    // Traced from 1.0 s: one second at 2x gives 3.0, half a second at 4x gives 5.0, and a quarter
    // more gives 6.0. Four times slower goes 2, 1, 1/2, 1/4, so a second adds 0.25. The pause
    // holds 6.5 and keeps the speed. A seek moves 5 s whatever the speed, and seeks past either
    // end stop at 0 and at 20.
    const Step steps[] = {
        {[&] { playback.faster(); }, 1.0, 3.0, 2.0f},
        {[&] { playback.faster(); }, 0.5, 5.0, 4.0f},
        {[&] { playback.faster(); }, 0.25, 6.0, 4.0f},  // 4x is the fastest
        {[&] {
             for (int i = 0; i < 4; ++i) playback.slower();
         },
         1.0, 6.25, 0.25f},
        {[&] { playback.slower(); }, 1.0, 6.5, 0.25f},  // 1/4x the slowest
        {[&] { playback.togglePause(); }, 3.0, 6.5, 0.25f},
        {[&] {
             playback.togglePause();
             playback.seek(replay::Playback::SeekSeconds);
         },
         0.0, 11.5, 0.25f},
        {[&] { playback.seek(-replay::Playback::SeekSeconds); }, 0.0, 6.5, 0.25f},
        {[&] { playback.seek(-replay::Playback::SeekSeconds * 2); }, 0.0, 0.0, 0.25f},
        {[&] { playback.seek(100.0); }, 1.0, 20.0, 0.25f},
    };
    for (const Step& step : steps) {
        step.act();
        for (int i = 0; i < static_cast<int>(std::lround(step.seconds * 60.0)); ++i) playback.advance(1.0 / 60.0);
        EXPECT_NEAR(playback.time(), step.expected, 1e-6);
        EXPECT_EQ(playback.speed(), step.speed);
    }
    // The end holds: the last pose stands, however long it is watched.
    EXPECT_TRUE(playback.atEnd());
    EXPECT_NEAR(playback.pose().bodies[0].position.z, 500.0f, 1e-3f);
    playback.advance(10.0);
    // Exact, not near: at the end the time is set to the run's length, so no rounding from the
    // many small passes remains.
    EXPECT_EQ(playback.time(), 20.0);
    // Starting again: from 0 at 1x.
    playback.start(&run);
    EXPECT_EQ(playback.time(), 0.0);
    // The speed was still 1/4x from the rows above, so starting has to reset it along with the
    // time.
    EXPECT_EQ(playback.speed(), 1.0f);
    EXPECT_FALSE(playback.isPaused());
}

TEST(ReplaySplits, TheDifferenceAtEachSplitChangesSignWhenThePlayerPassesTheKeptRun) {
    // The kept run: 25 units a second, so z = 50 at 2 s, 100 at 4 s, ...
    const KeptRun kept = straightRun(20.0);
    const replay::SplitTimes splits = replay::splitTimesOf(kept);
    // Splits lie 50 units apart and the kept run covers that in 2 s, so split 0 is at 2 s, split 1
    // at 4 s and so on.
    for (int i = 0; i < replay::Splits; ++i) EXPECT_NEAR(splits.at[i], 2.0 * (i + 1), 1e-4) << i;

    // The run in play: slow to start (20 a second), then fast (40 a second
    // from 4 s on): behind at z = 50, ahead from z = 150 on.
    replay::SplitTracker tracker;
    tracker.reset();
    EXPECT_FALSE(tracker.any());
    double previousDifference = 0.0;
    int passedSplits = 0;
    for (int i = 0; i <= 60 * 20; ++i) {
        const double t = i / 60.0;
        // The two pieces meet at t = 4, where 20 * 4 = 80, so the player does not jump over a
        // split.
        const double z = t < 4.0 ? 20.0 * t : 80.0 + 40.0 * (t - 4.0);
        if (tracker.pass(t, static_cast<float>(z), splits)) {
            ++passedSplits;
            // Split 0 at z = 50 is passed at 50 / 20 = 2.5 s, half a second behind. Split 2 at z =
            // 150 is passed at 4 + 70 / 40 = 5.75 s against 6, a quarter of a second ahead.
            const double expectedAt =
                tracker.lastSplit() == 0 ? 2.5 : 4.0 + (50.0 * (tracker.lastSplit() + 1) - 80.0) / 40.0;
            // The tolerance is far finer than a pass of 1/60 s, so the tracker must work out the
            // moment of crossing between two passes; the time of the pass itself would be too
            // coarse.
            EXPECT_NEAR(tracker.difference(), expectedAt - splits.at[tracker.lastSplit()], 1e-3);
            previousDifference = tracker.difference();
            if (tracker.lastSplit() == 0) {
                EXPECT_GT(tracker.difference(), 0.0);
            } else if (tracker.lastSplit() >= 2) {
                // Split 1 is left out of the sign checks because the player is still behind there:
                // z = 100 comes at 4.5 s against 4.
                EXPECT_LT(tracker.difference(), 0.0);
            }
        }
        if (z > rules::GoalLine) break;
    }
    // Passing a split must report it once: a tracker that repeated itself on later passes would
    // count too many, and one that missed a split too few.
    EXPECT_EQ(passedSplits, replay::Splits);
    EXPECT_LT(previousDifference, 0.0);
}

TEST(ReplaySplits, ASplitTheKeptRunNeverReachedIsNotCompared) {
    KeptRun shortRun = straightRun(3.0);  // reaches z = 75 only
    const replay::SplitTimes splits = replay::splitTimesOf(shortRun);
    EXPECT_GE(splits.at[0], 0.0);
    // A negative time marks a split the kept run never got to. Zero would not do, since it would
    // look like a real time.
    EXPECT_LT(splits.at[1], 0.0);
    replay::SplitTracker tracker;
    tracker.reset();
    // Gives the tracker a first position to measure from; the crossing in the next pass is worked
    // out between the two.
    tracker.pass(0.0, 0.0f, splits);
    EXPECT_TRUE(tracker.pass(1.0, 60.0f, splits));
    EXPECT_FALSE(tracker.pass(2.0, 120.0f, splits));
    EXPECT_EQ(tracker.lastSplit(), 1);
    // From z = 0 to 60 in one second, z = 50 is crossed at 50 / 60 = 0.833 s, against the kept
    // run's 2 s. The difference of about -1.167 s still stands after the pass that had nothing to
    // compare with.
    EXPECT_NEAR(tracker.difference(), 50.0 / 60.0 - 2.0, 1e-6);
}

}  // namespace
