#pragma once
// Timed runs: the run's clock driven by the loop's steps, the best times
// kept in the records file, the restart key (R) and the news the text over
// the picture shows (a fall, a finished run). Plain state and calls: the
// loop feeds it what happened in a pass, tests read it without a window.
#include <iosfwd>
#include <string>
#include <vector>

#include "core/Records.h"
#include "core/RunClock.h"

// The run in play: the clock the world's steps keep (app/Simulation).
rules::RunClock& runClock();

// What the text over the picture tells about runs.
struct RunNews {
    // Seconds the fall message is still shown.
    float fellShownFor = 0.0f;
    // The last finished run, shown until the next run starts.
    bool resultShown = false;
    double resultSeconds = 0.0;
    bool resultIsRecord = false;  // the run may be kept at all
    bool resultNewBest = false;
    double bestSeconds = -1.0;  // the best time after the run (none: negative)
    // What of the run did not reach the disk, in the player's words ("no
    // space left on the disk"); empty when its time and replay were kept.
    std::string notSaved;
};
extern RunNews runNews;

// How long the fall message stays.
constexpr float FellMessageSeconds = 2.0f;
inline constexpr const char* FellMessage = "Fell off: back to the start";

// Opens the records for this game: in `folder`, or where the environment
// says (records::defaultFolder) when it is empty. Problems are lines on
// `log`; the game plays on either way.
void openRecords(std::ostream& log, const std::string& folder = "");
// The records of this game, once a win's saves still running are done;
// null before openRecords.
const records::RecordsFile* bestTimes();
// The best times as last told, for the text over the picture: it reads them
// every frame without waiting for a save.
const std::vector<records::Entry>& shownBestTimes();

// Forgets the run and its news, as at start-up (resetPlayState does).
void resetRuns();
// Closes the records: times are known for this game only until
// openRecords.
void closeRecords();

// A step's push started the run: the last result gives way to it.
void runStarted();

// The player was put back at the start (by a step, or returnToStart);
// `fell` shows the fall message.
void runPlacedAtStart(bool fell);

// The goal line was crossed in this pass: the run (if one is on) ends and
// its time is judged and kept; then the console says `Time: ...` and the
// result is shown. Beside the game (saveWinsBesideTheGame), the saves run on
// a thread of their own and that comes in the pass that finds them done
// (settleWinSaves).
void runCrossedGoal();

// Whether a win's saves run beside the game (the game does) or in the frame
// that crosses the goal line (tests and tools, where the line then follows
// at once). Off at the start.
void saveWinsBesideTheGame(bool on);
// Once a pass: tells the result of a win whose saves are done.
void settleWinSaves();
// Waits for a win's saves and tells the result; nothing when none runs. The
// game's end, and whatever touches the records or the replays folder, call
// it first.
void finishWinSaves();

// Back to the start from outside a step (the tests, a replay's end): the
// player and the loose bodies at their start in a fresh world under the
// normal gravity, as a step places them after a fall (`fell`), the lift
// after a win or R, and the run told (runPlacedAtStart).
void returnToStart(bool fell);

// The restart key's action: back to the start as after a fall but without
// "GameOver".
void restartRun();
