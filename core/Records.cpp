/*
 * Reads, checks, merges and writes the short list of fastest runs. Text from disk goes through
 * parse, which turns each line into an Entry or a note, then through merged, which sorts, drops
 * repeats and cuts the list; format turns it back into text for the next write. RecordsFile ties
 * these to the disk: its constructor reads the file and decides whether saving is possible at all,
 * and add reads it again under the folder lock before replacing it. The list in memory is updated
 * whether or not the disk takes part, so a failed save costs only the copy on disk.
 */
#include "core/Records.h"

#include "core/Console.h"
#include "core/PlayerFiles.h"
#include "core/RunClock.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace records {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads exactly `count` decimal digits, no sign or blank allowed. It does not check the string's
// length, so the caller must; on false, `value` holds only the digits read so far.
bool digits(const std::string& s, size_t at, size_t count, int& value) {
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

// A token as a note shows it: short, and only printable characters.
std::string shown(const std::string& token) {
    std::string out;
    // Control bytes and bytes above 126 become '?', whether char is signed or not, so a damaged
    // file puts no control codes in the log.
    for (char c : token.substr(0, 24)) out += (c >= 32 && c < 127) ? c : '?';
    if (token.size() > 24) out += "...";
    return out;
}

// Times are kept to the millisecond, so that a time read back from the file
// is the same number as the one that was written.
double toMilliseconds(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

// A time is shown to the hundredth, rounded once (rules::runHundredths).
long hundredths(double seconds) { return rules::runHundredths(seconds); }

// Exact comparison of doubles works here because both times were rounded to the millisecond by the
// same function.
bool sameRun(const Entry& a, const Entry& b) { return a.seconds == b.seconds && a.date == b.date; }

// A fixed-width date with the largest unit first sorts by time when compared as plain text. Equal
// runs come out neither before nor after each other, as std::sort requires.
bool faster(const Entry& a, const Entry& b) {
    if (a.seconds != b.seconds) return a.seconds < b.seconds;
    return a.date < b.date;
}

// Reads one line that is not blank and not a comment; the reason on failure.
bool parseLine(const std::string& line, Entry& entry, std::string& why) {
    // The first blank-separated token is the time and all the rest is the date. `entry` is filled
    // only once every check has passed.
    size_t at = 0;
    while (at < line.size() && isBlank(line[at])) ++at;
    size_t end = at;
    while (end < line.size() && !isBlank(line[end])) ++end;
    const std::string time = line.substr(at, end - at);
    while (end < line.size() && isBlank(line[end])) ++end;
    // The date has a blank inside it, so it is taken to the end of the line and only trailing
    // blanks are cut.
    std::string date = line.substr(end);
    while (!date.empty() && isBlank(date.back())) date.pop_back();

    char* stop = nullptr;
    errno = 0;
    const double seconds = std::strtod(time.c_str(), &stop);
    // strtod must use up the whole token: "41.2x" stops at the x and is refused. An empty token
    // would pass that test, as start and end are the same, so it is checked by itself.
    if (time.empty() || stop != time.c_str() + time.size() || errno == ERANGE) {
        why = "not a time: '" + shown(time) + "'";
        return false;
    }
    // strtod reads "inf" and "nan" without a range error, so they get this far.
    if (!std::isfinite(seconds)) {
        why = "the time is not a finite number: '" + shown(time) + "'";
        return false;
    }
    // Judged as it is kept: a time under half a millisecond would be written
    // as 0.000 and turned down on the next read.
    const double kept = toMilliseconds(seconds);
    if (!(kept > 0.0)) {
        why = "the time is not above zero: '" + shown(time) + "'";
        return false;
    }
    // The limit itself is allowed: 86400.0004 is kept as 86400.000 and passes, 86400.001 does not.
    if (kept > MaxSeconds) {
        why = "the time is over a day: '" + shown(time) + "'";
        return false;
    }
    if (!validDate(date)) {
        why = "not a date: '" + shown(date) + "'";
        return false;
    }
    entry.seconds = kept;
    entry.date = date;
    return true;
}

std::string reason(int error) { return std::strerror(error); }

}  // namespace

double keptSeconds(double seconds) {
    const double kept = toMilliseconds(seconds);
    // 11.67499 rounds to 11.675 at the millisecond, which shows as 11.68:
    // the millisecond on the near side of the half hundredth shows 11.67,
    // as the run's clock did.
    const long shown = hundredths(seconds);
    // With the comment's numbers, 11.675 goes down to 11.674. It is rounded again because the
    // subtraction can leave a double slightly off the one read back from "11.674", and sameRun
    // would then see two runs.
    if (hundredths(kept) > shown) return toMilliseconds(kept - 0.001);
    if (hundredths(kept) < shown) return toMilliseconds(kept + 0.001);
    return kept;
}

bool validDate(const std::string& date) {
    // YYYY-MM-DD HH:MM:SS
    if (date.size() != 19 || date[4] != '-' || date[7] != '-' || date[10] != ' ' || date[13] != ':' || date[16] != ':')
        return false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The length was checked above, so all these positions exist.
    if (!digits(date, 0, 4, year) || !digits(date, 5, 2, month) || !digits(date, 8, 2, day) ||
        !digits(date, 11, 2, hour) || !digits(date, 14, 2, minute) || !digits(date, 17, 2, second))
        return false;
    // The month must be checked before it is used as an index into monthDays.
    if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return false;
    static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2024 and 2000 are leap years, 1900 is not; so 2026-02-29 fails against 28 days.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days = monthDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day >= 1 && day <= days;
}

Parsed parse(const std::string& text) {
    Parsed parsed;
    if (text.find('\0') != std::string::npos) {
        parsed.usable = false;
        parsed.notes.push_back("not a text file");
        return parsed;
    }
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without '\n' ends at the end of the text; `start` then lands one past it and
        // the loop stops.
        if (end == std::string::npos) end = text.size();
        ++number;
        const size_t length = end - start;
        // Measured before a '\r' is taken off, and before the line is copied.
        if (length > MaxLineLength) {
            parsed.notes.push_back("line " + std::to_string(number) + ": too long (" + std::to_string(length) +
                                   " characters)");
            parsed.foreign = true;
            start = end + 1;
            continue;
        }
        std::string line = text.substr(start, length);
        start = end + 1;
        // Line ends written on Windows.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        // Blank lines still count in `number`, but they are not marked foreign: a save drops them
        // without a copy.
        if (first == std::string::npos) continue;
        if (line[first] == '#') {
            // The game writes its own header; any other comment is the
            // player's, and a save must not drop it unseen.
            if (line != Header) parsed.foreign = true;
            continue;
        }
        Entry entry;
        std::string why;
        if (parseLine(line, entry, why))
            parsed.entries.push_back(entry);
        else {
            parsed.notes.push_back("line " + std::to_string(number) + ": " + why);
            parsed.foreign = true;
        }
    }
    // Lines, none of them a record: this is someone else's file.
    if (parsed.entries.empty() && !parsed.notes.empty()) parsed.usable = false;
    // An empty text, or one of only comments, leaves no note and so stays usable with no entries.
    return parsed;
}

std::string format(const std::vector<Entry>& entries) {
    std::string text = std::string(Header) + "\n";
    char line[64];
    for (const Entry& entry : entries) {
        // An entry that parse accepted takes at most 30 characters: 9 for 86400.000, a space, 19
        // for the date and the line end. Three decimals match the millisecond the time is kept to.
        std::snprintf(line, sizeof line, "%.3f %s\n", entry.seconds, entry.date.c_str());
        text += line;
    }
    return text;
}

std::vector<Entry> merged(const std::vector<Entry>& a, const std::vector<Entry>& b) {
    std::vector<Entry> all(a);
    all.insert(all.end(), b.begin(), b.end());
    std::sort(all.begin(), all.end(), faster);
    // unique drops only neighbours, so the sort must come first; the cut comes last, so a run
    // found in both lists does not use up two of the places.
    all.erase(std::unique(all.begin(), all.end(), sameRun), all.end());
    if (all.size() > static_cast<size_t>(Kept)) all.resize(Kept);
    return all;
}

std::string folderFor(const char* xdgDataHome, const char* home) {
    // The XDG rules ignore a relative path.
    if (xdgDataHome && xdgDataHome[0] == '/') return std::string(xdgDataHome) + "/quillmere";
    if (home && home[0] != '\0') return std::string(home) + "/.local/share/quillmere";
    return "";
}

std::string defaultFolder() { return folderFor(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")); }

std::string dateNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Each early return leaves `usable` false and a reason in `notKept`, which add later hands on as
// its failure. The order matters: times are read before anything that can end the setup for want
// of write access.
RecordsFile::RecordsFile(std::string folderName, std::ostream& logTo) : folder(std::move(folderName)), log(logTo) {
    if (folder.empty()) {
        log << "Best times not kept: neither XDG_DATA_HOME nor HOME names a folder for them" << std::endl;
        notKept = "no folder for the best times";
        return;
    }
    std::string error;
    int code = 0;
    if (!playerfiles::makeFolder(folder, error, &code)) {
        log << "Best times not kept: cannot create " << shownName(folder) << ": " << error << std::endl;
        notKept = playerfiles::plainReason(code);
        return;
    }
    // Read first, without the lock: a folder the game may not write in
    // still shows the times it holds.
    Disk found = readDisk();
    // Merging with an empty list sorts, removes repeats and cuts, since a file edited by hand may
    // be in any order.
    if (found.state == Disk::State::Readable) entries = merged(found.entries, {});

    if (::access(folder.c_str(), W_OK) != 0) {
        code = errno;
        log << "Best times not kept: cannot write in " << shownName(folder) << ": " << reason(code) << std::endl;
        notKept = playerfiles::plainReason(code);
        return;
    }
    const playerfiles::FolderLock lock(lockPath());
    if (!lock.held()) {
        log << "Best times not kept: cannot write in " << shownName(folder) << ": " << lock.error() << std::endl;
        notKept = playerfiles::plainReason(0);
        return;
    }
    // Done only under the lock, because add writes under the same lock and its temporary file must
    // not be removed halfway.
    playerfiles::removeStaleTemporaries(folder, FileName);
    if (found.state == Disk::State::Unusable) {
        // Judged again under the lock: another game may have mended it.
        found = readDisk();
        if (found.state == Disk::State::Unusable && !setAside(found)) {
            notKept = "the best times file is in the way";
            return;
        }
        // After a successful setAside the state is still Unusable, so the list stays empty and the
        // new file starts from nothing.
        if (found.state == Disk::State::Readable) entries = merged(found.entries, {});
    }
    if (playerfiles::madeReadOnly(path())) {
        log << "Best times not kept: " << shownName(path()) << " is read-only" << std::endl;
        notKept = "the best times file is read-only";
        return;
    }
    usable = true;
}

std::string RecordsFile::path() const { return folder + "/" + FileName; }

std::string RecordsFile::lockPath() const { return folder + "/" + LockName; }

RecordsFile::Disk RecordsFile::readDisk() {
    Disk disk;
    const std::string file = path();
    const GatedFile gated = playerfiles::read(file, FileKind::Records);
    // An empty file counts as missing: there is nothing in it to move aside, and the next save
    // replaces it.
    if (gated.missing || gated.empty) return disk;
    if (!gated.ok) {
        disk.state = Disk::State::Unusable;
        // rfind from position 0 tests for a prefix. These two cases depend on the exact wording of
        // the gate's reasons; any other wording falls to the general message.
        if (gated.reason.rfind("too large", 0) == 0)
            disk.trouble = "is too large to be a records file";
        else if (gated.reason == "not a regular file")
            disk.trouble = "is not a file";
        else
            disk.trouble = "cannot be read (" + gated.reason + ")";
        return disk;
    }
    Parsed parsed = parse(gated.bytes);
    if (!parsed.usable) {
        disk.state = Disk::State::Unusable;
        // front() needs at least one note, and parse adds one in both cases where it clears
        // `usable`.
        disk.trouble = "holds no best times (" + parsed.notes.front() + ")";
        return disk;
    }
    // Once a game: the same lines are read again at every save.
    if (!notesTold) {
        for (const std::string& note : parsed.notes)
            log << "Best times: " << shownName(file) << ": skipped " << note << std::endl;
        // Set after the first readable file even if it gave no notes.
        notesTold = true;
    }
    disk.state = Disk::State::Readable;
    disk.entries = std::move(parsed.entries);
    disk.foreign = parsed.foreign;
    disk.bytes = gated.bytes;
    return disk;
}

bool RecordsFile::setAside(const Disk& disk) {
    // The log line is left open here and finished by whichever branch follows.
    log << "Best times: " << shownName(path()) << " " << disk.trouble << "; ";
    std::string error;
    const std::string aside = playerfiles::moveAside(path(), folder + "/" + AsideName, error);
    if (aside.empty()) {
        log << "it cannot be moved aside (" << error << "): best times not kept" << std::endl;
        return false;
    }
    log << "moved aside to " << shownName(aside) << ", a new one starts" << std::endl;
    return true;
}

// The caller holds the folder lock. On success `failed` is left as it was, since add has already
// reset it.
bool RecordsFile::write(const std::vector<Entry>& list) {
    std::string error;
    int code = 0;
    if (!playerfiles::replace(path(), format(list), error, &code)) {
        log << "Best times not saved to " << shownName(path()) << ": " << error << std::endl;
        failed = playerfiles::plainReason(code);
        return false;
    }
    return true;
}

// The date is stored as given, so it must have the form dateNow writes, or the next parse turns
// the line down.
bool RecordsFile::add(const Entry& run) {
    Entry entry = run;
    entry.seconds = keptSeconds(run.seconds);
    std::vector<Entry> known = entries;
    // Clears the last failure while saving works, when `notKept` is empty, and repeats the lasting
    // reason when it does not.
    failed = notKept;
    if (usable) {
        const playerfiles::FolderLock lock(lockPath());
        Disk found;
        if (!lock.held()) {
            log << "Best times not saved to " << shownName(path()) << ": cannot lock " << shownName(folder) << ": "
                << lock.error() << std::endl;
            // `usable` stays true, so the next run tries the lock again.
            failed = playerfiles::plainReason(0);
        } else if ((found = readDisk()).state != Disk::State::Unusable || setAside(found)) {
            // What another game wrote meanwhile counts too.
            known = merged(found.entries, entries);
            // Judged before the new run joins the list, or it would be compared with itself. A tie
            // is not a new best: 41.270 against 41.270 gives false.
            const bool best = known.empty() || entry.seconds < known.front().seconds;
            // Updated before the write, so the time stays in memory if the write fails.
            entries = merged(known, {entry});
            // The lines the new file will not carry are kept first, as
            // they were; without that copy nothing is written.
            std::string error;
            std::string aside;
            int code = 0;
            // A missing file, or one just moved aside, has `foreign` false and needs no copy.
            if (found.foreign &&
                (aside = playerfiles::copyAside(found.bytes, folder + "/" + AsideName, error, &code)).empty()) {
                log << "Best times not saved to " << shownName(path())
                    << ": the lines it could not read cannot be kept aside (" << error << ")" << std::endl;
                failed = playerfiles::plainReason(code);
            } else if (write(entries) && found.foreign) {
                log << "Best times: " << shownName(path())
                    << ": the file as it was, with the lines that could not be read, is kept in " << shownName(aside)
                    << std::endl;
            }
            return best;
        } else {
            // The file could not be set aside: it is left alone from now on.
            usable = false;
            notKept = failed = "the best times file is in the way";
        }
    }
    // Reached when nothing could be read from disk: `known` is then the list in memory alone.
    const bool best = known.empty() || entry.seconds < known.front().seconds;
    entries = merged(known, {entry});
    return best;
}

}  // namespace records
