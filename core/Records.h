#pragma once
// The best times, kept between two starts of the game in one small text
// file a person can read:
//
//   # Quillmere best times: seconds, then the date of the run
//   41.270 2026-12-16 16:08:31
//   43.900 2026-12-15 21:40:05
//
// This is the player's own data, so it is handled with care
// (core/PlayerFiles): it is read without a lock, so that a folder the game
// cannot write in still shows the times; a write goes through the one
// careful writer, under a lock, after reading the file again and merging
// what another game wrote meanwhile. A file that cannot be read or holds no
// record at all is moved aside (records.bad, records.bad.1, ...), never
// overwritten. A line that cannot be read is skipped with a note (once a
// game); before a save drops it, the file as it was is copied aside. A
// records file that is a link keeps its link; one its owner made read-only
// is left alone. Nothing here throws or ends the game: every problem is one
// line on the given stream, and the game plays on.
#include <ostream>
#include <string>
#include <vector>

namespace records {

struct Entry {
    double seconds = 0.0;
    std::string date;  // "YYYY-MM-DD HH:MM:SS"
};

// How many times the file keeps.
constexpr int Kept = 10;
// A line longer than this is not one the game wrote.
constexpr size_t MaxLineLength = 200;
// A file larger than this is not one the game wrote either (the file gate's
// budget for records, core/FileGate).
constexpr size_t MaxFileBytes = 1 << 20;
// A time over a day is no run of this level.
constexpr double MaxSeconds = 24.0 * 60.0 * 60.0;

inline constexpr const char* FileName = "records.txt";
inline constexpr const char* AsideName = "records.bad";
inline constexpr const char* LockName = "records.lock";
inline constexpr const char* Header = "# Quillmere best times: seconds, then the date of the run";

// What was read from a file's text.
struct Parsed {
    std::vector<Entry> entries;      // as found, not yet sorted or cut
    std::vector<std::string> notes;  // one per skipped line: "line N: why"
    // False when the text is not a records file at all: nothing in it could
    // be read, or it is not text. Such a file is moved aside, not rewritten.
    bool usable = true;
    // Lines the game would not write back: those it could not read and
    // comments other than its own header.
    bool foreign = false;
};
Parsed parse(const std::string& text);

// Whether a date is written as the game writes it (and is a real date).
bool validDate(const std::string& date);

// The file's text for these entries (the header first).
std::string format(const std::vector<Entry>& entries);

// The entries of both lists, fastest first (the earlier date first among
// equal times), each run once, at most Kept of them.
std::vector<Entry> merged(const std::vector<Entry>& a, const std::vector<Entry>& b);

// The folder the records live in: $XDG_DATA_HOME/quillmere when that is an
// absolute path, else $HOME/.local/share/quillmere; empty when neither is
// set. Either argument may be null.
std::string folderFor(const char* xdgDataHome, const char* home);
// The same for this process's environment.
std::string defaultFolder();

// The date and time now, local time, as the file writes it.
std::string dateNow();

// The records of one game: read when opened, written on every new time.
class RecordsFile {
public:
    // Opens (creates) the folder and reads the file. An empty folder name,
    // a folder that cannot be made or written to, or a file made read-only
    // gives one line on `log` and a records file that keeps nothing on disk
    // until the next start (the times read are still shown).
    RecordsFile(std::string folder, std::ostream& log);

    // Whether the times reach the disk.
    bool kept() const { return usable; }
    std::string path() const;

    // The best times, fastest first.
    const std::vector<Entry>& best() const { return entries; }
    // The fastest time, or a negative number when there is none.
    double bestSeconds() const { return entries.empty() ? -1.0 : entries.front().seconds; }

    // Adds a finished run and writes the file (re-read and merged first).
    // Returns whether the run is the fastest known. When the write fails
    // the file on disk stays as it was and one line says why; the time is
    // still kept for this game. The time is kept to the millisecond, on the
    // side of the half hundredth the run's own time lies on, so that it
    // shows as the run's time did wherever it is shown (rules::formatRunTime).
    bool add(const Entry& run);
    // Why the last run added did not reach the disk, in the player's words
    // for the screen ("no space left on the disk"); empty when it did.
    const std::string& failure() const { return failed; }

private:
    // The file on disk as read now.
    struct Disk {
        enum class State { Missing, Readable, Unusable } state = State::Missing;
        std::vector<Entry> entries;
        std::string bytes;     // as read, when readable
        bool foreign = false;  // holds lines a save would drop
        std::string trouble;   // why it is unusable
    };
    Disk readDisk();
    // Moves an unusable file aside; false (and a line) when it cannot.
    bool setAside(const Disk& disk);
    bool write(const std::vector<Entry>& list);
    std::string lockPath() const;

    std::string folder;
    std::ostream& log;
    bool usable = false;
    bool notesTold = false;
    std::vector<Entry> entries;
    // Why times are not kept at all (the player's words), or why the last
    // add did not reach the disk.
    std::string notKept;
    std::string failed;
};

// The time a run is kept as: the millisecond nearest `seconds` that shows
// the same hundredth (rules::formatRunTime).
double keptSeconds(double seconds);

}  // namespace records
