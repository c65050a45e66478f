#pragma once

#include <string>

// The name of the X display the application shows on: the one `morlindo -display :N` chose, else $DISPLAY.
// Empty when Qt does not run on X11.
std::string qtX11DisplayName();
