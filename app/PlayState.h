#pragma once
// Puts the play state back to how a newly built level starts: the start
// values (QUILLMERE_PLAY_START, app/Globals.h), the comforts, the keys'
// presses and the mouse's drag, the run's clock and its news, and the debug
// drawing.
// The bodies and GL objects are left as they are. Tests start from it.
void resetPlayState();
