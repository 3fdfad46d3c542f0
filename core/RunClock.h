#pragma once
// The clock of one run: from the first push after the player was placed at
// the start to the goal line. It counts the world's fixed steps (1/60 s
// each), so a run's time is a whole number of steps and the same keys give
// the same time at any frame rate; a pause or a minimised window steps
// nothing and so counts nothing. A run during which the level was turned or
// the player was pushed up or down is still timed, but is no record.
namespace rules {

// The world's steps a second: a run's time is its steps divided by this.
inline constexpr int StepsPerSecond = 60;

class RunClock {
public:
    enum class Phase {
        Waiting,   // at the start, before the first push
        Running,   // pushed off, the clock counts
        Finished,  // the goal line was crossed; the time stands
    };

    // The player was placed at the start. A run that starts on a level left
    // turned is no record from the start.
    void placedAtStart(bool levelTurned) {
        phase = Phase::Waiting;
        count = 0;
        notRecord = levelTurned;
        placedThisPass = true;
    }

    // A new step begins.
    void newPass() { placedThisPass = false; }

    // The player was pushed in this step: the first push starts the run,
    // but only one that comes after the step that placed the player. A key
    // let go of in the same step as R still reads as a push of that step,
    // and would start the clock with the player standing at the start.
    void pushed() {
        if (phase == Phase::Waiting && !placedThisPass) phase = Phase::Running;
    }

    // The level was turned or the player pushed up or down in this pass. A
    // finished run keeps its mark; a waiting one takes it into the run.
    void bent() {
        if (phase != Phase::Finished) notRecord = true;
    }

    // The world took one step.
    void step() {
        if (phase == Phase::Running) ++count;
    }

    // The goal line was crossed. True only for the pass that ends a run:
    // the player stays beyond the line for many passes after.
    bool finish() {
        if (phase != Phase::Running) return false;
        phase = Phase::Finished;
        return true;
    }

    Phase state() const { return phase; }
    bool running() const { return phase == Phase::Running; }
    bool finished() const { return phase == Phase::Finished; }
    long steps() const { return count; }
    double seconds() const { return static_cast<double>(count) / StepsPerSecond; }
    bool isRecord() const { return !notRecord; }

private:
    Phase phase = Phase::Waiting;
    long count = 0;
    bool notRecord = false;
    bool placedThisPass = false;
};

// A run's time as the screen shows it (mm:ss.cc) and as the console's line
// does (seconds with two decimals): both rounded to the same hundredth, once,
// from the time as the clock had it (runHundredths; the best times keep a
// time so that it shows the same, records::keptSeconds).
void formatRunTime(double seconds, char* out, int size);
void formatSeconds(double seconds, char* out, int size);
long runHundredths(double seconds);

}  // namespace rules
