#include "core/Settings.h"

#include <cstdlib>
#include <ostream>
#include <sstream>

#include "core/PlayerFiles.h"

namespace settings {

namespace {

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
// '-' and '_'. Anything else before an '=' is not a setting someone skipped
// but a file that is not settings.
bool keyName(const std::string& key) {
    if (key.empty()) return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
    return true;
}

}  // namespace

std::string folderFor(const char* xdgConfigHome, const char* home) {
    if (xdgConfigHome && xdgConfigHome[0] == '/') return std::string(xdgConfigHome) + "/quillmere";
    if (home && home[0] != '\0') return std::string(home) + "/.config/quillmere";
    return "";
}

std::string defaultFolder() { return folderFor(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")); }

bool parse(const std::string& text, Values& values, std::string& why) {
    if (text.find('\0') != std::string::npos) {
        why = "not text";
        return false;
    }
    Values read;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') continue;
        const size_t equals = content.find('=');
        const std::string key = equals == std::string::npos ? "" : trimmed(content.substr(0, equals));
        const std::string value = equals == std::string::npos ? "" : trimmed(content.substr(equals + 1));
        bool fine = keyName(key);
        if (key == "sound")
            fine = onOff(value, read.soundOn);
        else if (key == "fullscreen")
            fine = onOff(value, read.fullscreen);
        else if (key == "help")
            fine = onOff(value, read.helpShown);
        else if (key == "window")
            fine = windowSize(value, read.width, read.height);
        if (!fine) {
            why = "line " + std::to_string(number) + " is not a setting";
            return false;
        }
    }
    values = read;
    return true;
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

SettingsFile::SettingsFile(std::string folderName, std::ostream& logTo) : folder(std::move(folderName)), log(logTo) {
    if (folder.empty()) {
        log << "Settings not kept: neither XDG_CONFIG_HOME nor HOME names a folder for them" << std::endl;
        keep = false;
        return;
    }
    const GatedFile file = playerfiles::read(path(), FileKind::Settings);
    if (file.missing || file.empty) return;
    std::string why = file.reason;
    if (file.ok && parse(file.bytes, loaded, why)) {
        present = true;
        return;
    }
    loaded = Values();
    std::string error;
    const std::string aside = playerfiles::moveAside(path(), folder + "/" + AsideName, error);
    if (aside.empty()) {
        log << "Settings: " << path() << " cannot be read (" << why << ") nor moved aside (" << error
            << "); starting with the defaults, keeping nothing" << std::endl;
        keep = false;
        return;
    }
    log << "Settings: " << path() << " cannot be read (" << why << "), moved aside to " << aside
        << "; starting with the defaults" << std::endl;
}

bool SettingsFile::save(const Values& values) {
    if (!keep) return false;
    if (values == loaded && (present || values == Values())) return true;
    std::string error;
    if (!playerfiles::makeFolder(folder, error) || !playerfiles::replace(path(), format(values), error)) {
        log << "Settings not saved to " << path() << ": " << error << std::endl;
        return false;
    }
    loaded = values;
    present = true;
    return true;
}

}  // namespace settings
