#include "core/Settings.h"

#include <cstdlib>
#include <ostream>
#include <sstream>

#include "core/Console.h"
#include "core/PlayerFiles.h"

namespace settings {

namespace {

constexpr const char* ByteOrderMark = "\xEF\xBB\xBF";
// Lines named at the start; past these only how many more. A file full of
// someone's notes must not bury the rest of the console.
constexpr std::size_t NotesTold = 5;

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool onOff(const std::string& value, bool& out) {
    if (value == "on") return out = true, true;
    if (value == "off") return out = false, true;
    return false;
}

bool windowSize(const std::string& value, int& width, int& height) {
    std::istringstream words(value);
    long w = 0, h = 0;
    std::string rest;
    if (!(words >> w >> h) || (words >> rest)) return false;
    if (w < 1 || h < 1 || w > MaxSide || h > MaxSide) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

const char* word(bool on) { return on ? "on" : "off"; }

// A key as this game and later ones write them: lower-case letters, digits,
// '-' and '_'.
bool keyName(const std::string& key) {
    if (key.empty()) return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
    return true;
}

// Words from the file as a note quotes them: short, and safe on a terminal.
std::string quoted(const std::string& text) {
    constexpr std::size_t Longest = 40;
    return "'" + shownName(text.substr(0, Longest)) + (text.size() > Longest ? "...'" : "'");
}

enum class Key { None, Sound, Fullscreen, Window, Help };

Key keyOf(const std::string& key) {
    if (key == "sound") return Key::Sound;
    if (key == "fullscreen") return Key::Fullscreen;
    if (key == "window") return Key::Window;
    if (key == "help") return Key::Help;
    return Key::None;
}

// One line of the text as read.
struct Line {
    std::size_t begin = 0, end = 0;  // its bytes, without the line end
    bool carriageReturn = false;     // it ended in "\r\n"
    bool newline = false;            // it ended in '\n' (the last may not)
    Key key = Key::None;             // the game's key it names, if any
    bool read = false;               // its value was taken
    std::string why;                 // not empty: skipped, and why
};

// Reads one line's words into `values`; says on `line` what it was.
void readLine(const std::string& content, Line& line, Values& values) {
    const std::string text = trimmed(content);
    if (text.empty() || text[0] == '#') return;
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
        line.why = "not key = value: " + quoted(text);
        return;
    }
    const std::string key = trimmed(text.substr(0, equals));
    const std::string value = trimmed(text.substr(equals + 1));
    if (!keyName(key)) {
        line.why = key.empty() ? "no key before the '='" : "not a key: " + quoted(key);
        return;
    }
    line.key = keyOf(key);
    switch (line.key) {
        case Key::None: return;  // a later version's: its business
        case Key::Sound: line.read = onOff(value, values.soundOn); break;
        case Key::Fullscreen: line.read = onOff(value, values.fullscreen); break;
        case Key::Help: line.read = onOff(value, values.helpShown); break;
        case Key::Window: line.read = windowSize(value, values.width, values.height); break;
    }
    if (line.read) return;
    if (line.key == Key::Window)
        line.why = "window takes a width and a height from 1 to " + std::to_string(MaxSide) + ", not " + quoted(value);
    else
        line.why = key + " takes on or off, not " + quoted(value);
}

// Every line of the text, read in order into `values` (a later line wins).
std::vector<Line> readLines(const std::string& text, Values& values) {
    std::vector<Line> lines;
    std::size_t at = text.compare(0, 3, ByteOrderMark) == 0 ? 3 : 0;
    while (at < text.size()) {
        Line line;
        line.begin = at;
        std::size_t end = text.find('\n', at);
        line.newline = end != std::string::npos;
        if (!line.newline) end = text.size();
        at = line.newline ? end + 1 : end;
        if (end > line.begin && text[end - 1] == '\r') {
            line.carriageReturn = true;
            --end;
        }
        line.end = end;
        readLine(text.substr(line.begin, line.end - line.begin), line, values);
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

std::string folderFor(const char* xdgConfigHome, const char* home) {
    if (xdgConfigHome && xdgConfigHome[0] == '/') return std::string(xdgConfigHome) + "/quillmere";
    if (home && home[0] != '\0') return std::string(home) + "/.config/quillmere";
    return "";
}

std::string defaultFolder() { return folderFor(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")); }

Parsed parse(const std::string& text) {
    Parsed parsed;
    if (text.find('\0') != std::string::npos) {
        parsed.text = false;
        return parsed;
    }
    const std::vector<Line> lines = readLines(text, parsed.values);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].why.empty())
            parsed.notes.push_back("line " + std::to_string(i + 1) + " skipped (" + lines[i].why + ")");
    return parsed;
}

std::string format(const Values& values) {
    std::string text =
        "# Quillmere's settings: what the player last set with a key. The command\n"
        "# line wins over them; quillmere --no-settings neither reads nor writes them.\n";
    text += std::string("sound = ") + word(values.soundOn) + "\n";
    text += std::string("fullscreen = ") + word(values.fullscreen) + "\n";
    if (values.width > 0 && values.height > 0)
        text += "window = " + std::to_string(values.width) + " " + std::to_string(values.height) + "\n";
    text += std::string("help = ") + word(values.helpShown) + "\n";
    return text;
}

Edit updated(const std::string& text, const Values& before, const Values& values) {
    Values ignored;
    const std::vector<Line> lines = readLines(text, ignored);

    struct Change {
        Key key;
        std::string line;
    };
    std::vector<Change> changes;
    if (values.soundOn != before.soundOn)
        changes.push_back({Key::Sound, std::string("sound = ") + word(values.soundOn)});
    if (values.fullscreen != before.fullscreen)
        changes.push_back({Key::Fullscreen, std::string("fullscreen = ") + word(values.fullscreen)});
    if ((values.width != before.width || values.height != before.height) && values.width > 0 && values.height > 0)
        changes.push_back(
            {Key::Window, "window = " + std::to_string(values.width) + " " + std::to_string(values.height)});
    if (values.helpShown != before.helpShown)
        changes.push_back({Key::Help, std::string("help = ") + word(values.helpShown)});

    // Which line each change goes on: the last that set the key, else the
    // last of the key's lines that could not be read; none: a new line.
    std::vector<const std::string*> replacement(lines.size(), nullptr);
    std::string appended;
    Edit edit;
    for (const Change& change : changes) {
        std::size_t at = lines.size();
        for (std::size_t i = lines.size(); i-- > 0 && at == lines.size();)
            if (lines[i].key == change.key && lines[i].read) at = i;
        for (std::size_t i = lines.size(); i-- > 0 && at == lines.size();)
            if (lines[i].key == change.key) at = i;
        if (at == lines.size()) {
            appended += change.line + "\n";
            continue;
        }
        replacement[at] = &change.line;
        if (!lines[at].read) edit.droppedUnread = true;
    }

    edit.text = text.substr(0, lines.empty() ? text.size() : lines.front().begin);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (replacement[i])
            edit.text += *replacement[i];
        else
            edit.text.append(text, line.begin, line.end - line.begin);
        if (line.carriageReturn) edit.text += '\r';
        if (line.newline) edit.text += '\n';
    }
    // After a last line without its newline, not after a lone byte-order mark.
    if (!appended.empty() && !lines.empty() && !lines.back().newline) edit.text += '\n';
    edit.text += appended;
    return edit;
}

SettingsFile::SettingsFile(std::string folderName, std::ostream& logTo) : folder(std::move(folderName)), log(logTo) {
    if (folder.empty()) {
        log << "Settings not kept: neither XDG_CONFIG_HOME nor HOME names a folder for them" << std::endl;
        keep = false;
        failed = "no folder for the settings";
        return;
    }
    const GatedFile file = playerfiles::read(path(), FileKind::Settings);
    if (file.missing || file.empty) return;
    std::string why = file.reason;
    if (file.ok) {
        Parsed parsed = parse(file.bytes);
        if (parsed.text) {
            loaded = parsed.values;
            present = true;
            for (std::size_t i = 0; i < parsed.notes.size() && i < NotesTold; ++i)
                log << "Settings: " << shownName(path()) << ": " << parsed.notes[i] << std::endl;
            if (parsed.notes.size() > NotesTold)
                log << "Settings: " << shownName(path()) << ": " << parsed.notes.size() - NotesTold
                    << " more lines skipped" << std::endl;
            return;
        }
        why = "not text";
    }
    std::string error;
    const std::string aside = playerfiles::moveAside(path(), folder + "/" + AsideName, error);
    if (aside.empty()) {
        log << "Settings: " << shownName(path()) << " cannot be read (" << why << ") nor moved aside (" << error
            << "); starting with the defaults, keeping nothing" << std::endl;
        keep = false;
        failed = "the settings file is in the way";
        return;
    }
    log << "Settings: " << shownName(path()) << " cannot be read (" << why << "), moved aside to " << shownName(aside)
        << "; starting with the defaults" << std::endl;
}

bool SettingsFile::fail(const std::string& line, int code) {
    log << "Settings not saved to " << shownName(path()) << ": " << line << std::endl;
    failed = playerfiles::plainReason(code);
    return false;
}

bool SettingsFile::save(const Values& values) {
    if (!keep) return false;
    failed.clear();
    if (values == loaded && (present || values == Values())) return true;
    std::string error;
    int code = 0;
    if (!playerfiles::makeFolder(folder, error, &code)) return fail(error, code);

    // The file as it is now: what another game changed meanwhile stays,
    // and only what this game changed is written into it.
    const GatedFile now = playerfiles::read(path(), FileKind::Settings);
    Edit edit;
    if (now.ok && parse(now.bytes).text) {
        edit = updated(now.bytes, loaded, values);
    } else {
        if (!now.missing && !now.empty) {
            // Unreadable since the start: aside, as it would have been then.
            const std::string aside = playerfiles::moveAside(path(), folder + "/" + AsideName, error, &code);
            if (aside.empty()) return fail("it cannot be read and cannot be moved aside (" + error + ")", code);
            log << "Settings: " << shownName(path()) << " cannot be read ("
                << (now.ok ? std::string("not text") : now.reason) << "), moved aside to " << shownName(aside)
                << std::endl;
        }
        edit.text = format(values);
    }
    // A line the game could not read is the player's: the file as it was
    // is kept before the line is gone.
    std::string aside;
    if (edit.droppedUnread &&
        (aside = playerfiles::copyAside(now.bytes, folder + "/" + AsideName, error, &code)).empty())
        return fail("the lines it could not read cannot be kept aside (" + error + ")", code);
    if (!playerfiles::replace(path(), edit.text, error, &code)) return fail(error, code);
    if (edit.droppedUnread)
        log << "Settings: " << shownName(path())
            << ": the file as it was, with the lines that could not be read, is kept in " << shownName(aside)
            << std::endl;
    loaded = values;
    present = true;
    return true;
}

}  // namespace settings
