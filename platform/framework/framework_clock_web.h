// The web framework's clock source: the time stamp of the browser's frame callback.
#pragma once

// Called by the frame callback with its time stamp (milliseconds on the page's performance.now()
// time line) before the frame is drawn.
void SetBrowserFrameTime(double milliseconds);
