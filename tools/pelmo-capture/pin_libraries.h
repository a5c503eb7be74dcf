// Keeps every shared library loaded so far in memory until the process ends. Under the leak
// checker this matters: memory that the graphics driver still references from its own globals
// would be reported as leaked once the window system unloads the driver.
#pragma once

// Pins the libraries in sanitizer builds; does nothing otherwise.
void PinLoadedLibraries();
