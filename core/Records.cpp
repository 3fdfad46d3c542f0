#include "core/Records.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace records {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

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
    for (char c : token.substr(0, 24)) out += (c >= 32 && c < 127) ? c : '?';
    if (token.size() > 24) out += "...";
    return out;
}

// Times are kept to the millisecond, so that a time read back from the file
// is the same number as the one that was written.
double toMilliseconds(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

bool sameRun(const Entry& a, const Entry& b) { return a.seconds == b.seconds && a.date == b.date; }

bool faster(const Entry& a, const Entry& b) {
    if (a.seconds != b.seconds) return a.seconds < b.seconds;
    return a.date < b.date;
}

// Reads one line that is not blank and not a comment; the reason on failure.
bool parseLine(const std::string& line, Entry& entry, std::string& why) {
    size_t at = 0;
    while (at < line.size() && isBlank(line[at])) ++at;
    size_t end = at;
    while (end < line.size() && !isBlank(line[end])) ++end;
    const std::string time = line.substr(at, end - at);
    while (end < line.size() && isBlank(line[end])) ++end;
    std::string date = line.substr(end);
    while (!date.empty() && isBlank(date.back())) date.pop_back();

    char* stop = nullptr;
    errno = 0;
    const double seconds = std::strtod(time.c_str(), &stop);
    if (time.empty() || stop != time.c_str() + time.size() || errno == ERANGE) {
        why = "not a time: '" + shown(time) + "'";
        return false;
    }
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

// Holds the folder's lock file while a game reads and writes the records,
// so that two games never interleave their read, merge and rename.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) {
        fd = ::open((folder + "/records.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = errno;
            return;
        }
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (fd >= 0) ::close(fd);  // closing lets go of the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd >= 0; }
    int error = 0;

private:
    int fd = -1;
};

// Writes all of `text` to `fd`; false (errno set) on failure.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool validDate(const std::string& date) {
    // YYYY-MM-DD HH:MM:SS
    if (date.size() != 19 || date[4] != '-' || date[7] != '-' || date[10] != ' ' || date[13] != ':' || date[16] != ':')
        return false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(date, 0, 4, year) || !digits(date, 5, 2, month) || !digits(date, 8, 2, day) ||
        !digits(date, 11, 2, hour) || !digits(date, 14, 2, minute) || !digits(date, 17, 2, second))
        return false;
    if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return false;
    static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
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
        if (end == std::string::npos) end = text.size();
        ++number;
        const size_t length = end - start;
        if (length > MaxLineLength) {
            parsed.notes.push_back("line " + std::to_string(number) + ": too long (" + std::to_string(length) +
                                   " characters)");
            start = end + 1;
            continue;
        }
        std::string line = text.substr(start, length);
        start = end + 1;
        // Line ends written on Windows.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        Entry entry;
        std::string why;
        if (parseLine(line, entry, why))
            parsed.entries.push_back(entry);
        else
            parsed.notes.push_back("line " + std::to_string(number) + ": " + why);
    }
    // Lines, none of them a record: this is someone else's file.
    if (parsed.entries.empty() && !parsed.notes.empty()) parsed.usable = false;
    return parsed;
}

std::string format(const std::vector<Entry>& entries) {
    std::string text = std::string(Header) + "\n";
    char line[64];
    for (const Entry& entry : entries) {
        std::snprintf(line, sizeof line, "%.3f %s\n", entry.seconds, entry.date.c_str());
        text += line;
    }
    return text;
}

std::vector<Entry> merged(const std::vector<Entry>& a, const std::vector<Entry>& b) {
    std::vector<Entry> all(a);
    all.insert(all.end(), b.begin(), b.end());
    std::sort(all.begin(), all.end(), faster);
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

RecordsFile::RecordsFile(std::string folderName, std::ostream& logTo) : folder(std::move(folderName)), log(logTo) {
    if (folder.empty()) {
        log << "Best times not kept: neither XDG_DATA_HOME nor HOME names a folder for them" << std::endl;
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        log << "Best times not kept: cannot create " << folder << ": " << error.message() << std::endl;
        return;
    }
    const FolderLock lock(folder);
    if (!lock.held()) {
        log << "Best times not kept: cannot write in " << folder << ": " << reason(lock.error) << std::endl;
        return;
    }
    std::vector<Entry> found;
    if (!readDisk(found)) return;
    usable = true;
    entries = merged(found, {});
}

std::string RecordsFile::path() const { return folder + "/" + FileName; }

bool RecordsFile::readDisk(std::vector<Entry>& found) {
    found.clear();
    const std::string file = path();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return true;
    std::string text;
    std::string trouble;
    if (fd < 0) {
        trouble = "cannot be read (" + reason(errno) + ")";
    } else {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            trouble = "is not a file";
        } else if (static_cast<unsigned long long>(info.st_size) > MaxFileBytes) {
            trouble = "is too large to be a records file";
        } else {
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    trouble = "cannot be read (" + reason(errno) + ")";
                    break;
                }
                if (n == 0) break;
                text.append(buffer, static_cast<size_t>(n));
                if (text.size() > MaxFileBytes) {
                    trouble = "is too large to be a records file";
                    break;
                }
            }
        }
        ::close(fd);
    }
    if (trouble.empty()) {
        Parsed parsed = parse(text);
        if (parsed.usable) {
            for (const std::string& note : parsed.notes)
                log << "Best times: " << file << ": skipped " << note << std::endl;
            found = std::move(parsed.entries);
            return true;
        }
        trouble = "holds no best times (" + parsed.notes.front() + ")";
    }
    log << "Best times: " << file << " " << trouble << "; ";
    return moveAside();
}

bool RecordsFile::moveAside() {
    // The first free name: an earlier file set aside stays as it is.
    std::string aside = folder + "/" + AsideName;
    struct stat info {};
    for (int n = 1; ::lstat(aside.c_str(), &info) == 0; ++n) aside = folder + "/" + AsideName + "." + std::to_string(n);
    if (::rename(path().c_str(), aside.c_str()) != 0) {
        log << "it cannot be moved aside to " << aside << " (" << reason(errno) << "): best times not kept"
            << std::endl;
        return false;
    }
    log << "moved aside to " << aside << ", a new one starts" << std::endl;
    return true;
}

bool RecordsFile::write(const std::vector<Entry>& list) {
    const std::string file = path();
    // Under the folder's lock, so one fixed name serves every game.
    const std::string temporary = file + ".tmp";
    const std::string text = format(list);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        log << "Best times not saved to " << file << ": " << temporary << ": " << reason(errno) << std::endl;
        return false;
    }
    // Only a file whose bytes are on the disk may replace the old one.
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), file.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        log << "Best times not saved to " << file << ": " << reason(error) << std::endl;
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool RecordsFile::add(const Entry& run) {
    Entry entry = run;
    entry.seconds = toMilliseconds(run.seconds);
    std::vector<Entry> known = entries;
    if (usable) {
        const FolderLock lock(folder);
        std::vector<Entry> found;
        if (!lock.held()) {
            log << "Best times not saved to " << path() << ": cannot lock " << folder << ": " << reason(lock.error)
                << std::endl;
        } else if (readDisk(found)) {
            // What another game wrote meanwhile counts too.
            known = merged(found, entries);
            const bool best = known.empty() || entry.seconds < known.front().seconds;
            entries = merged(known, {entry});
            write(entries);
            return best;
        } else {
            // The file could not be set aside: it is left alone from now on.
            usable = false;
        }
    }
    const bool best = known.empty() || entry.seconds < known.front().seconds;
    entries = merged(known, {entry});
    return best;
}

}  // namespace records
