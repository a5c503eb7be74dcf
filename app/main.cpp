// The program's entry point and its one application object.
#include "app/demo_app.h"

DemoApp demoApp;

int main() {
    demoApp.StartScenePreloads();  // read while the window and the device start
    if (FAILED(demoApp.Create(nullptr))) return 0;
    demoApp.Run();
    return 0;
}
