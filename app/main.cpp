/*
 * Passes the command line on; runGame's result is the exit status.
 */
#include "app/Game.h"

int main(int argc, char** argv) { return runGame(argc, argv); }
