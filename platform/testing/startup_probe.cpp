// Preloaded into build/pelmo by the start-up benchmark: writes a monotonic time stamp for each
// step of start-up that shows at a library boundary (the process loaded, each window and OpenGL
// context made, a window titled, each data file opened) to the descriptor in PELMO_STARTUP_PROBE_FD,
// and ends the process at its first presented frame (after noting the resources used up to then):
// its swap, or where nothing can show it (SDL's offscreen driver) the fence the OpenGL device sets
// after each Present.
#include <EGL/egl.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

int g_fd = -1;

void Note(const char* what, const char* detail = "") {
    if (g_fd < 0) return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[512];
    int n = std::snprintf(line, sizeof(line), "%lld.%09ld %s %s\n", static_cast<long long>(now.tv_sec), now.tv_nsec,
                          what, detail);
    if (n > 0 && write(g_fd, line, size_t(n < int(sizeof(line)) ? n : int(sizeof(line)) - 1)) < 0) g_fd = -1;
}

__attribute__((constructor)) void Start() {
    if (const char* fd = std::getenv("PELMO_STARTUP_PROBE_FD")) g_fd = std::atoi(fd);
    Note("loaded");
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void NoteFile(const char* path) {
    if (path && std::strstr(path, "data/")) Note("file", path);
}

// The processor time of all threads so far, the page faults that needed no disk (fresh memory
// above all) and the peak resident size: what start-up cost besides its duration.
void NoteUsage() {
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) != 0) return;
    char detail[128];
    std::snprintf(detail, sizeof(detail), "%.3f %.3f %ld %ld", u.ru_utime.tv_sec * 1e3 + u.ru_utime.tv_usec / 1e3,
                  u.ru_stime.tv_sec * 1e3 + u.ru_stime.tv_usec / 1e3, u.ru_minflt, u.ru_maxrss);
    Note("usage", detail);
}

using OpenFunction = int (*)(const char*, int, ...);

// open and open64: the mode comes only with flags that create.
int OpenNoted(OpenFunction next, const char* path, int flags, va_list args) {
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0;
    NoteFile(path);
    return next(path, flags, mode);
}

void Presented() {
    Note("present");
    NoteUsage();
    _exit(0);  // the rest of the demo is not part of start-up
}

}  // namespace

extern "C" {

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    static auto next = Next<SDL_Window* (*)(const char*, int, int, int, int, Uint32)>("SDL_CreateWindow");
    SDL_Window* window = next(title, x, y, w, h, flags);
    Note("window", title && *title ? title : "(untitled)");
    return window;
}

// The application's window may be one made earlier under another title (the hardware probe's).
void SDL_SetWindowTitle(SDL_Window* window, const char* title) {
    static auto next = Next<void (*)(SDL_Window*, const char*)>("SDL_SetWindowTitle");
    next(window, title);
    Note("title", title ? title : "");
}

EGLContext eglCreateContext(EGLDisplay display, EGLConfig config, EGLContext share, const EGLint* attributes) {
    static auto next = Next<EGLContext (*)(EGLDisplay, EGLConfig, EGLContext, const EGLint*)>("eglCreateContext");
    EGLContext context = next(display, config, share, attributes);
    Note("context", "software");
    return context;
}

SDL_GLContext SDL_GL_CreateContext(SDL_Window* window) {
    static auto next = Next<SDL_GLContext (*)(SDL_Window*)>("SDL_GL_CreateContext");
    SDL_GLContext context = next(window);
    Note("context", "window");
    return context;
}

int SDL_VideoInit(const char* driver) {
    static auto next = Next<int (*)(const char*)>("SDL_VideoInit");
    int result = next(driver);
    Note("video");
    return result;
}

int SDL_InitSubSystem(Uint32 flags) {
    static auto next = Next<int (*)(Uint32)>("SDL_InitSubSystem");
    int result = next(flags);
    if (flags & SDL_INIT_VIDEO) Note("video");
    return result;
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    static auto next = Next<void (*)(SDL_Window*)>("SDL_GL_SwapWindow");
    next(window);
    Presented();
}

EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface) {
    static auto next = Next<EGLBoolean (*)(EGLDisplay, EGLSurface)>("eglSwapBuffers");
    EGLBoolean done = next(display, surface);
    Presented();
    return done;
}

GLsync glFenceSync(GLenum condition, GLbitfield flags) {
    static auto next = Next<GLsync (*)(GLenum, GLbitfield)>("glFenceSync");
    GLsync sync = next(condition, flags);
    Presented();
    return sync;
}

int open(const char* path, int flags, ...) {
    static auto next = Next<OpenFunction>("open");
    va_list args;
    va_start(args, flags);
    int fd = OpenNoted(next, path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char* path, int flags, ...) {
    static auto next = Next<OpenFunction>("open64");
    va_list args;
    va_start(args, flags);
    int fd = OpenNoted(next, path, flags, args);
    va_end(args);
    return fd;
}

FILE* fopen(const char* path, const char* mode) {
    static auto next = Next<FILE* (*)(const char*, const char*)>("fopen");
    NoteFile(path);
    return next(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    static auto next = Next<FILE* (*)(const char*, const char*)>("fopen64");
    NoteFile(path);
    return next(path, mode);
}

}  // extern "C"
