#pragma once
// The whole program as the entry point runs it: the command line, the
// window, the game built in it, the frame loop and the teardown.

// Returns the process exit code.
int runGame(int argc, char** argv);
