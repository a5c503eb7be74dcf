// The capture progress line, redrawn in place with a carriage return.
#include "tools/pelmo-capture/progress_bar.h"

#include <algorithm>
#include <cmath>

#include <unistd.h>

// Builds the progress line and decides when to print it. Step throttles against lastDraw, takes
// the text from the static Line and, on a terminal, sets open, which lets Finish end the line
// once. start must stay declared before lastDraw, which is initialised from it.
ProgressBar::ProgressBar(uint64_t total, FILE* out)
    : total(total),
      out(out),
      interactive(::isatty(::fileno(out)) == 1),
      start(std::chrono::steady_clock::now()),
      lastDraw(start) {}

std::string ProgressBar::Line(uint64_t done, uint64_t total, double seconds) {
    constexpr int kWidth = 30;
    int filled = total ? static_cast<int>(kWidth * std::min<double>(1.0, double(done) / double(total))) : kWidth;
    std::string bar(filled, '#');
    bar.append(kWidth - filled, '.');
    double fps = seconds > 0.0 ? done / seconds : 0.0;
    char left[32] = "--:--";
    // 300 of 900 frames in 10 s give 30 fps and 20 s left, shown as 0:20. With done above total
    // the unsigned subtraction would wrap, so the dashes stay.
    if (fps > 0.0 && done <= total) {
        long remaining = std::lround((total - done) / fps);
        std::snprintf(left, sizeof left, "%ld:%02ld", remaining / 60, remaining % 60);
    }
    char text[160];
    std::snprintf(text, sizeof text, "[%s] %llu/%llu frames  %.1f fps  %s left", bar.c_str(),
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(total), fps, left);
    return text;
}

void ProgressBar::Step(uint64_t done) {
    auto now = std::chrono::steady_clock::now();
    auto every = interactive ? std::chrono::milliseconds(100) : std::chrono::milliseconds(5000);
    // On a terminal the first call draws at once, open being false; elsewhere it waits out the
    // interval unless done has reached total.
    if (done < total && (open || !interactive) && now - lastDraw < every) return;
    lastDraw = now;
    double seconds = std::chrono::duration<double>(now - start).count();
    if (interactive) {
        std::fprintf(out, "\r%s    ", Line(done, total, seconds).c_str());
        open = true;
    } else {
        std::fprintf(out, "%s\n", Line(done, total, seconds).c_str());
    }
    std::fflush(out);
}

void ProgressBar::Finish() {
    if (!open) return;
    std::fputc('\n', out);
    std::fflush(out);
    open = false;
}
