#include "app/Frame.h"

void drawScene() {}
