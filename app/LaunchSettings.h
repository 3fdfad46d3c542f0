#pragma once
// The settings a game starts with and what of them it keeps: the player's
// settings file (core/Settings) read at the start unless --no-settings, the
// command line over it, and at the end each setting the player changed in
// this game written back. No window and no GL: the start-up's choices as
// values, so that the rules between the command line and the file are
// tested without a game.
#include <iosfwd>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "core/Settings.h"

// What the start takes.
struct StartChoices {
    // The window's size: the command line's (even one no window can have:
    // the window's own check refuses it), else the kept one where a window
    // of it may be asked for; sized false: the game's default.
    bool sized = false;
    int width = 0;
    int height = 0;
    bool fullscreen = false;  // kept fullscreen, unless a size was given
    bool muted = false;       // --mute, or the sound kept off
    bool helpShown = false;
};

// What the player has set when the game starts playing and when it ends:
// the comforts and the window's size while it is not fullscreen.
struct PlayerChoices {
    bool muted = false;
    bool fullscreen = false;
    bool helpShown = false;
    int width = 0;
    int height = 0;
};

class LaunchSettings {
public:
    // Reads the settings in `folder` (lines on `log`), unless the options
    // say --no-settings: then nothing is read and nothing will be written.
    LaunchSettings(const LaunchOptions& options, const std::string& folder, std::ostream& log);
    ~LaunchSettings();
    LaunchSettings(const LaunchSettings&) = delete;
    LaunchSettings& operator=(const LaunchSettings&) = delete;

    const StartChoices& start() const { return choices; }
    // Whether the settings file takes part in this game.
    bool kept() const { return file != nullptr; }

    // The state the game starts playing in (the start's choices carried
    // out, the window's real size): what the end compares with.
    void begin(const PlayerChoices& now);
    // Writes back each setting whose value now differs from its value at
    // begin; the others stay as the file had them, so a size or --mute on
    // the command line changes nothing kept. Nothing with --no-settings.
    // False when a save was due and failed (its line is on the log). The
    // game also calls it whenever a key changed a setting, so that a file
    // that cannot be written is told while the player is there.
    bool finish(const PlayerChoices& now);
    // Why the last save failed, in a player's words.
    std::string failure() const;
    // The kept size could not be had (larger than the screen or the GL):
    // the next save keeps the size the window got. A size on the command
    // line changes nothing kept.
    void correctKeptSize(int width, int height);

private:
    std::unique_ptr<settings::SettingsFile> file;
    settings::Values fromFile;  // what the file held (the defaults when it is not read)
    StartChoices choices;
    PlayerChoices atBegin;
    bool sizeGiven = false;
};
