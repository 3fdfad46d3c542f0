/*
 * Checks that best times survive the records file, first in memory and then on disk. The text is
 * parsed, cut down to the kept times, formatted and parsed again; then the same text is opened as
 * a file, a run is added and the file is reopened. The kept times from the first half are the
 * yardstick for the second. The first broken promise ends the check and is returned as text.
 */
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/Records.h"
#include "fuzz/FuzzTargets.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {

// Order matters and the seconds are compared exactly, with no tolerance.
bool sameEntries(const std::vector<records::Entry>& a, const std::vector<records::Entry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].seconds != b[i].seconds || a[i].date != b[i].date) return false;
    return true;
}

// A file that cannot be opened yields an empty string.
std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// What parse promises of every entry it lets through.
std::string checkEntries(const std::vector<records::Entry>& entries) {
    for (const records::Entry& entry : entries) {
        if (!std::isfinite(entry.seconds) || !(entry.seconds > 0.0) || entry.seconds > records::MaxSeconds)
            return "an entry with a time out of range";
        // 12.345 becomes 12345 and comes back as the same double, while 12.3456 would come back as
        // 12.346 and be a fault.
        if (std::round(entry.seconds * 1000.0) / 1000.0 != entry.seconds) return "an entry not kept to the millisecond";
        if (!records::validDate(entry.date)) return "an entry with a date that is not one";
    }
    return "";
}

}  // namespace

// The function shares its name with the records namespace. A name before :: is looked up only
// among namespaces, types and templates, so records::parse still reaches the namespace.
std::string records(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const records::Parsed parsed = records::parse(text);
    if (std::string fault = checkEntries(parsed.entries); !fault.empty()) return fault;
    if (!parsed.usable && !parsed.entries.empty()) return "a file with records called unusable";
    if (!parsed.usable && parsed.notes.empty()) return "an unusable file without a reason";

    // What the game keeps of it reads back as exactly the same times: a
    // time that changed or vanished on the way through the file is a
    // player's record lost.
    const std::vector<records::Entry> best = records::merged(parsed.entries, {});
    if (best.size() > static_cast<std::size_t>(records::Kept)) return "more times kept than the file keeps";
    for (std::size_t i = 1; i < best.size(); ++i)
        if (best[i].seconds < best[i - 1].seconds) return "the kept times are not fastest first";
    // After an unusable text the list is empty, so a file without times must also read back as
    // usable and without notes.
    const records::Parsed again = records::parse(records::format(best));
    if (!again.usable || !again.notes.empty()) return "the game's own file does not read back cleanly";
    if (!sameEntries(again.entries, best)) return "the kept times changed on the way through the file";

    // The same text as the file on disk: opened, a run added, opened again.
    const fs::path folder = fs::path(scratchFolder("records")) / "quillmere";
    std::error_code error;
    // Files left by the previous input would otherwise mix in: an old aside file could be taken
    // for this input's.
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    if (error) return "";  // no scratch room: nothing to learn from this input
    { std::ofstream(folder / records::FileName, std::ios::binary) << text; }
    std::ostringstream log;
    // The stream above was closed at the end of its block, so the whole text is on disk before it
    // is opened.
    records::RecordsFile file(folder.string(), log);
    if (!file.kept()) return "a file in a writable folder made the times not kept: " + log.str();
    if (parsed.usable && !sameEntries(file.best(), best)) return "the opened file's times differ from its text's";
    if (!parsed.usable) {
        if (!file.best().empty()) return "times taken from an unusable file";
        if (fileText(folder / records::AsideName) != text) return "an unusable file was not kept aside intact";
    }
    const records::Entry run{12.345, "2026-12-16 10:00:00"};
    file.add(run);
    std::ostringstream logAgain;
    // A second object has to get its times from the disk, so the check does not lean on what the
    // first one holds in memory.
    records::RecordsFile reopened(folder.string(), logAgain);
    const records::Parsed written = records::parse(fileText(folder / records::FileName));
    if (!written.usable || !written.notes.empty()) return "the file written after a run does not read back cleanly";
    // The run is not required to be in the result: merged decides on both sides, so a full list of
    // faster times may leave 12.345 out.
    const std::vector<records::Entry> expected = records::merged(best, {run});
    if (!sameEntries(reopened.best(), expected)) return "a run added was not kept with the others";
    return "";
}

}  // namespace fuzz
