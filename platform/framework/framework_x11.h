// The window's end on X11 when another client destroys it (a window manager killing it,
// `xdotool windowclose`): the destruction is seen as an event, and the X errors that calls on the
// gone window raise (drawing, swapping, SDL's own clean-up) are ignored instead of ending the
// process. The end of the connection to the X server (the client killed, `xdotool windowkill` or
// xkill; the server gone) is the same for the program: one line on standard error, then it closes
// as the window's close command does and exits with 0. Xlib would end the process with exit code 1
// there; its fatal-error exit handler (XSetIOErrorExitHandler, libX11 1.7 and later) lets the call
// that found the connection broken return instead, and the message loop closes. Without that
// handler, or on a connection other than the window's, the process ends at once with code 0 after
// the line (no way back into Xlib is left there). Does nothing on other video drivers.
#pragma once

#include <SDL.h>

// Installs the X error handlers; before SDL's video starts, so that SDL chains to the error
// handler while it runs and puts it back when it stops (the errors of its last requests arrive
// then).
void InstallX11ErrorHandler();
// Starts watching the window (after it was created): its destruction, the errors about it, and the
// end of its connection.
void WatchX11Window(SDL_Window* window);
// True when event tells that the watched window was destroyed (it is then gone from here on).
bool X11WindowDestroyedBy(const SDL_Event& event);
// True once the watched window was seen destroyed, an X error named it, or its connection to the X
// server ended: SDL must then neither destroy the window nor stop its video (it would wait for ever
// for the gone window, or talk to a server that is not there).
bool X11WindowGone();
