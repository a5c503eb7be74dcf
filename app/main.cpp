// The program's entry point and its one application object.
#include "app/demo_app.h"

DemoApp demoApp;

int main() {
    demoApp.StartScenePreloads();  // read while the window and the device start
    HRESULT created = demoApp.Create(nullptr);
    // Every task has ended before the process's static objects go (Create may end before the
    // parts take their scenes: no display, a signal).
    FinishScenePreloads(demoApp.preloads);
    if (FAILED(created)) return 0;
    demoApp.Run();
    return 0;
}
