#pragma once
// The clock of one run: from the first push after the player was placed at
// the start to the goal line. It counts world time only, the time of the
// passes that stepped the world, so a pause or a minimised window does not
// count. A run during which the level was turned or the player was pushed
// up or down is still timed, but is no record.
namespace rules {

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
        time = 0.0;
        notRecord = levelTurned;
        placedThisPass = true;
    }

    // A new pass begins.
    void newPass() { placedThisPass = false; }

    // The player was pushed in this pass: the first push starts the run,
    // but only one that comes after the pass that placed the player. A key
    // let go of in the same pass as R still reads as a push of that pass,
    // and would start the clock with the player standing at the start.
    void pushed() {
        if (phase == Phase::Waiting && !placedThisPass) phase = Phase::Running;
    }

    // The level was turned or the player pushed up or down in this pass. A
    // finished run keeps its mark; a waiting one takes it into the run.
    void bent() {
        if (phase != Phase::Finished) notRecord = true;
    }

    // A pass that stepped the world by dt seconds.
    void advance(float dt) {
        if (phase == Phase::Running && dt > 0.0f) time += static_cast<double>(dt);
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
    double seconds() const { return time; }
    bool isRecord() const { return !notRecord; }

private:
    Phase phase = Phase::Waiting;
    double time = 0.0;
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
