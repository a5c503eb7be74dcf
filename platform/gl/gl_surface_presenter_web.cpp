// The page's canvas always has a window framebuffer: no frame is shown through a surface there.
#include "platform/gl/gl_surface_presenter.h"

void ShowPendingFrame(GlContext&) {}
void StartShowingFrame(GlShared&, GlContext&) {}
void DropPendingFrame(GlContext&) {}
