#include <string>
#include <vector>

#include "core/Settings.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz {

namespace {

// The line starts of the text (after a byte-order mark), as the settings
// read them: what an update must leave alone is counted in these.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

}  // namespace

std::string settingsFile(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const settings::Parsed parsed = settings::parse(text);
    if (!parsed.text) {
        if (text.find('\0') == std::string::npos) return "text without a zero byte called not text";
        return "";
    }
    const std::vector<std::string> lines = linesOf(text);
    if (parsed.notes.size() > lines.size()) return "more lines skipped than there are";
    for (const std::string& note : parsed.notes) {
        if (note.rfind("line ", 0) != 0 || note.find(" skipped (") == std::string::npos)
            return "a note that names no line";
        for (char c : note)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "a note with a control character in it";
    }
    const settings::Values& v = parsed.values;
    if (v.width < 0 || v.height < 0 || v.width > settings::MaxSide || v.height > settings::MaxSide ||
        (v.width == 0) != (v.height == 0))
        return "a window size the game could not have kept";

    // Nothing changed: the very same bytes.
    if (settings::updated(text, v, v).text != text) return "an update without a change changed the file";

    // Every value changed (the size to one the game keeps): each reads back
    // as written, and every line that is not the game's keeps its bytes.
    settings::Values next = v;
    next.soundOn = !v.soundOn;
    next.fullscreen = !v.fullscreen;
    next.helpShown = !v.helpShown;
    next.width = v.width == 640 ? 800 : 640;
    next.height = 360;
    const settings::Edit edit = settings::updated(text, v, next);
    const settings::Parsed back = settings::parse(edit.text);
    if (!back.text) return "an update made the file not text";
    if (back.values != next) return "the values written do not read back";
    if (back.notes.size() > parsed.notes.size()) return "an update made a line unreadable";
    if (edit.droppedUnread != (back.notes.size() < parsed.notes.size()))
        return "a line that could not be read was dropped unsaid, or said and kept";
    const std::vector<std::string> after = linesOf(edit.text);
    if (after.size() < lines.size() || after.size() > lines.size() + 4) return "an update lost or made lines";
    int changed = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) changed += lines[i] != after[i] ? 1 : 0;
    if (changed > 4) return "an update changed more lines than the game owns";
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0 && edit.text.compare(0, 3, "\xEF\xBB\xBF") != 0)
        return "an update lost the byte-order mark";
    return "";
}

}  // namespace fuzz
