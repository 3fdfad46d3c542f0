#pragma once
// What the player last set with a key, kept between games in
// $XDG_CONFIG_HOME/quillmere/settings.ini (else ~/.config/quillmere/): the
// sound, fullscreen, the window's size when it is not fullscreen and the key
// help. Read once at the start and written at the end, through the player
// files' gate and writer (core/PlayerFiles). A file that cannot be read is
// moved aside to settings.bad (settings.bad.1, ...) byte for byte and the
// game starts with the defaults; it is never overwritten.
#include <iosfwd>
#include <string>

namespace settings {

struct Values {
    bool soundOn = true;
    bool fullscreen = false;
    // The window's size when it is not fullscreen; 0 x 0: none kept.
    int width = 0;
    int height = 0;
    bool helpShown = false;

    bool operator==(const Values& other) const {
        return soundOn == other.soundOn && fullscreen == other.fullscreen && width == other.width &&
               height == other.height && helpShown == other.helpShown;
    }
    bool operator!=(const Values& other) const { return !(*this == other); }
};

// The largest window side kept (the game's own limit).
constexpr int MaxSide = 16384;

inline constexpr const char* FileName = "settings.ini";
inline constexpr const char* AsideName = "settings.bad";

// The folder from the two variables ("" when neither names one): the XDG
// rules ignore a relative XDG_CONFIG_HOME.
std::string folderFor(const char* xdgConfigHome, const char* home);
// The same from the environment.
std::string defaultFolder();

// The file's text: blank lines and lines starting with '#' are comments,
// every other line is "key = value" (sound, fullscreen and help: on or off;
// window: width and height). A key this game does not know is skipped (a
// later version's); a line that is not "key = value", or a known key with a
// value it cannot take, or a key that is not a name (lower-case letters,
// digits, '-', '_'), makes the whole file unreadable: false, with `why`
// naming the line.
bool parse(const std::string& text, Values& values, std::string& why);
// The text parse reads back as `values`, with a comment saying what it is.
std::string format(const Values& values);

// The settings file of one game.
class SettingsFile {
public:
    // Reads `folder`/settings.ini: none (or an empty one) gives the
    // defaults silently; one that cannot be read is moved aside with one
    // line on `log`, and the game starts with the defaults. An empty
    // `folder` keeps nothing, with one line.
    SettingsFile(std::string folder, std::ostream& log);

    // What the file held (the defaults when it held nothing usable).
    const Values& values() const { return loaded; }

    // Writes `values` when they differ from what the file holds, making the
    // folder if needed. Problems are one line on the log; false then.
    bool save(const Values& values);

    std::string path() const { return folder + "/" + FileName; }

private:
    std::string folder;
    std::ostream& log;
    Values loaded;
    bool present = false;  // the file held settings
    bool keep = true;      // false: the file could be neither read nor set aside
};

}  // namespace settings
