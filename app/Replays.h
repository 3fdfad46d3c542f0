#pragma once
// Kept runs in the game: every run is recorded as it is played (the poses
// of the player and the loose bodies, the level's angle, the events); a
// finished run becomes the last run, and the best one when it is a record
// faster than the best kept so far. The ghost follows the best kept run (or
// a friend's, --ghost) at the run's time. Plain calls the loop and the runs
// make; tests read the kept runs without a window.
#include <iosfwd>
#include <string>

#include <glm/glm.hpp>

#include "core/Replay.h"
#include "core/RunClock.h"

// What the runs tell the recording, which the world's steps keep
// (app/Simulation): a run started (the splits start over with it), and a
// run crossed the goal line at `seconds`: its recording becomes the last
// run. False when the recording did not hold the whole run.
void recordRunStarted();
bool recordRunFinished(double seconds, const std::string& date);
// Keeps the last run in the replays folder, as the best one too when it is
// `record` (no turn of the level, no push up or down) and faster than the
// folder's. A win's save runs it beside the game: it touches only the folder
// and reads the last run, under a lock that opening, closing and resetting
// the replays also take. Returns why the run did not reach the disk, in the
// player's words ("" when it did, or when no folder is open).
std::string keepFinishedRun(bool record);
// Then, on the game's thread: the best run as the folder has it now (for
// the ghost) and the folder's lines on the log.
void takeKeptRun(bool record);

// Opens the replays folder of this game (in `dataFolder`'s replays/, or
// where the environment says when it is empty) and takes its best and last
// runs; problems are lines on `log`. Without it runs are kept for this game
// only. closeReplays forgets the folder.
void openReplays(std::ostream& log, const std::string& dataFolder = "");
void closeReplays();

// The best kept run of this game (the fastest record with its replay), the
// last finished one, and the run the ghost follows: the best kept one, or
// the file given with --ghost. Null when there is none.
const replay::Run* bestKeptRun();
const replay::Run* lastFinishedRun();
const replay::Run* ghostRun();
// A run from elsewhere for the ghost to follow (--ghost FILE).
void useGhostRun(replay::Run run);

// Forgets the kept runs and the run in recording (resetPlayState does).
void resetReplays();

// Watching a kept run (V): the physics does not run the player, the
// bodies are shown where the run says, nothing touches the best times.
struct WantedActions;
bool watchingReplay();
const replay::Playback& watchedReplay();
const replay::Run* watchedRun();
// Starts watching `run` from its start (false and a line when there is
// none); ends the watching, the bodies and the level as they were before it
// (the player is put back at the start by whoever ends it: V's pass asks
// for the restart).
bool startWatching(const replay::Run* run);
void endWatching();
// A pass's wishes while watching: V, P, the arrows' presses go to the
// replay; the pushes, turns and restarts are dropped. The V that ends the
// watching asks for the restart that puts the player back at the start.
void steerReplay(WantedActions& wanted);
// A pass of dt seconds of watching.
void watchStep(float dt);
// A run from a file for V to play when no run is kept yet (--replay FILE).
void useReplayRun(replay::Run run);

// A run from a file (--ghost FILE, --replay FILE), read through the file
// gate and checked number by number; one line on `log` when it is refused.
// Watch starts watching it at once. Returns whether it was taken.
enum class RunFileUse { Ghost, Watch };
bool useRunFile(const std::string& path, RunFileUse use, std::ostream& log);

// The runs shown from elsewhere (those files, and the best kept run) are
// driven again beside the game (app/ReplayCheck): once a pass, the checks
// that are done say on `log` whether their file was verified.
void settleRunChecks(std::ostream& log);
// What the check of a run shown says: "verified", "not verified",
// "checking", or null for a run no check looks at.
const char* checkWord(const replay::Run* run);

// The ghost: where it is drawn in this pass (null: not shown: switched off
// with G, no kept run, or a replay being watched), and the split readout.
const glm::mat4* ghostModel();
// G: the ghost on or off for the rest of the game; the console line.
void toggleGhost();
bool ghostWanted();
// Places the ghost at run time `t` (the time the picture shows of `run`)
// and judges the splits; once per pass after the world's steps.
void followGhost(const rules::RunClock& run, double t);
// The difference at the last split passed of `run`, when there is one to
// show.
bool splitShown(const rules::RunClock& run, double& difference);
