#pragma once
// What the player last set with a key, kept between games in
// $XDG_CONFIG_HOME/quillmere/settings.ini (else ~/.config/quillmere/): the
// sound, fullscreen, the window's size when it is not fullscreen and the key
// help. Read once at the start; written when a key changes one and at the
// end (for the window's size), through the player files' gate and writer
// (core/PlayerFiles). The file is the player's as much as the game's: a line
// the game cannot read is named and skipped, and a save changes only the
// values the game owns, on their own lines, leaving comments, keys of other
// versions and the order as they were. Only a file that is not text at all
// (or is too large, or is no file) is moved aside, to settings.bad
// (settings.bad.1, ...) byte for byte; the game then starts with the
// defaults. It is never overwritten.
#include <iosfwd>
#include <string>
#include <vector>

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

// What a file's text holds. Blank lines and lines starting with '#' are
// comments, every other line is "key = value" (sound, fullscreen and help:
// on or off; window: width and height). A key this game does not know is
// skipped without a word (a later version's). A line that is not
// "key = value", whose key is not a name (lower-case letters, digits, '-',
// '_'), or whose value its key cannot take is skipped with a note; the
// other lines hold. A byte-order mark at the start is read past.
struct Parsed {
    Values values;                   // the defaults where no line said
    std::vector<std::string> notes;  // "line N skipped (why)", one per such line
    bool text = true;                // false: not text at all (a zero byte), nothing read
};
Parsed parse(const std::string& text);

// A new file's text for `values`, with a comment saying what it is.
std::string format(const Values& values);

// The text of a file with `values` where it had `before`: each value that
// differs goes on the line that set it (the last, when there are several);
// for a key none of whose lines could be read, on the last of those; else
// on a new line at the end. Every other byte stays as it was: comments,
// keys the game does not know, the order, the line ends, a byte-order mark.
struct Edit {
    std::string text;
    bool droppedUnread = false;  // a line that could not be read was replaced
};
Edit updated(const std::string& text, const Values& before, const Values& values);

// The settings file of one game.
class SettingsFile {
public:
    // Reads `folder`/settings.ini: none (or an empty one) gives the
    // defaults silently; a line that cannot be read is one line on `log`
    // (the first few of them, then how many more); a file that cannot be
    // read at all is moved aside with one line, and the game starts with
    // the defaults. An empty `folder` keeps nothing, with one line.
    SettingsFile(std::string folder, std::ostream& log);

    // What the file held (the defaults where it held nothing usable).
    const Values& values() const { return loaded; }

    // Writes the values that differ from what the file holds into the file
    // as it is now (another game may have changed it meanwhile), making the
    // folder if needed. A save that drops a line the game could not read
    // (its value replaced) first copies the file as it was aside. Problems
    // are one line on the log; false then, with failure() saying why.
    bool save(const Values& values);
    // Why the last save did not reach the disk, in the player's words for
    // the screen ("no space left on the disk"); empty when it did.
    const std::string& failure() const { return failed; }

    std::string path() const { return folder + "/" + FileName; }

private:
    bool fail(const std::string& line, int code);

    std::string folder;
    std::ostream& log;
    Values loaded;
    bool present = false;  // the file held settings
    bool keep = true;      // false: the file could be neither read nor set aside
    std::string failed;
};

}  // namespace settings
