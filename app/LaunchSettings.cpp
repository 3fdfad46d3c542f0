/*
 * Lays the command line over the kept settings once, at construction, then finds what to save by
 * comparing the player's state with the one given to begin. Call begin before finish, or the
 * comparison runs against all-false, zero-size defaults.
 */
#include "app/LaunchSettings.h"

LaunchSettings::LaunchSettings(const LaunchOptions& options, const std::string& folder, std::ostream& log)
    : sizeGiven(options.sizeGiven) {
    if (!options.noSettings) {
        file = std::make_unique<settings::SettingsFile>(folder, log);
        fromFile = file->values();
    }
    if (options.sizeGiven) {
        choices.sized = true;
        choices.width = options.width;
        choices.height = options.height;
    } else if (fromFile.width > 0 && windowSizeSupported(fromFile.width, fromFile.height)) {
        choices.sized = true;
        choices.width = fromFile.width;
        choices.height = fromFile.height;
    }
    // A size on the command line means that window, not the fullscreen kept.
    choices.fullscreen = fromFile.fullscreen && !options.sizeGiven;
    choices.muted = options.muted || !fromFile.soundOn;
    choices.helpShown = fromFile.helpShown;
}

LaunchSettings::~LaunchSettings() = default;

void LaunchSettings::begin(const PlayerChoices& now) { atBegin = now; }

bool LaunchSettings::finish(const PlayerChoices& now) {
    if (!file) return true;
    // Starts from the values read, not the last save, so a change undone drops out: sound kept on,
    // --mute, then unmuted and muted again saves sound on.
    settings::Values values = fromFile;
    if (now.muted != atBegin.muted) values.soundOn = !now.muted;
    if (now.fullscreen != atBegin.fullscreen) values.fullscreen = now.fullscreen;
    if (now.helpShown != atBegin.helpShown) values.helpShown = now.helpShown;
    // Width and height change as a pair; a zero in either leaves the kept size.
    if ((now.width != atBegin.width || now.height != atBegin.height) && now.width > 0 && now.height > 0) {
        values.width = now.width;
        values.height = now.height;
    }
    return file->save(values);
}

std::string LaunchSettings::failure() const { return file ? file->failure() : std::string(); }

void LaunchSettings::correctKeptSize(int width, int height) {
    // Without a kept width there is nothing to correct, and the default size stays unsaved.
    if (sizeGiven || fromFile.width <= 0) return;
    fromFile.width = width;
    fromFile.height = height;
}
