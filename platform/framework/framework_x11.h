// The window's end on X11 when another client destroys it (a window manager killing it,
// `xdotool windowclose`): the destruction is seen as an event, and the X errors that calls on the
// gone window raise (drawing, swapping, SDL's own clean-up) are ignored instead of ending the
// process. Does nothing on other video drivers.
#pragma once

#include <SDL.h>

// Installs the X error handler; before SDL's video starts, so that SDL chains to it while it runs
// and puts it back when it stops (the errors of its last requests arrive then).
void InstallX11ErrorHandler();
// Starts watching the window (after it was created): its destruction and the errors about it.
void WatchX11Window(SDL_Window* window);
// True when event tells that the watched window was destroyed (it is then gone from here on).
bool X11WindowDestroyedBy(const SDL_Event& event);
// True once the watched window was seen destroyed, or an X error named it.
bool X11WindowGone();
