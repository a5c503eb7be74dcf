// The audio library in a web page, on Web Audio: the browser decodes the MP3 files (the page does
// so before the program starts, bass_web_pre.js, since decoding there answers only
// asynchronously) and plays a stream as one buffer source on the library's AudioContext. A context
// made before the page's start gesture stays suspended until then; its time line, and so a stream
// started on it, begins when the page resumes it.
#include <emscripten.h>

#include <cstdio>

#include "platform/api/bass.h"
#include "platform/api/file_open.h"

namespace {

int lastError = BASS_OK;
bool initialised = false;
uint32_t outputRate = 44100;

BASSBOOL Fail(int code) {
    lastError = code;
    return 0;
}
BASSBOOL Succeed() {
    lastError = BASS_OK;
    return 1;
}

// clang-format off
EM_JS(int, WebAudioOpen, (), {
    var audio = Module.pelmoAudio = Module.pelmoAudio || {decoded: {}};
    audio.streams = {};
    if (!audio.context) {
        var Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return 0;
        try { audio.context = new Context(); } catch (e) { return 0; }
    }
    return 1;
});

EM_JS(int, WebAudioHasDecoded, (const char* path), {
    var audio = Module.pelmoAudio;
    return audio && audio.decoded[UTF8ToString(path)] ? 1 : 0;
});

EM_JS(void, WebAudioCreate, (uint32_t handle, const char* path), {
    var audio = Module.pelmoAudio;
    audio.streams[handle] = {buffer: audio.decoded[UTF8ToString(path)], source: null, playing: false,
                             startedAt: 0, ended: false};
});

EM_JS(void, WebAudioResume, (), {
    var context = Module.pelmoAudio.context;
    if (context.state !== "running") context.resume().catch(function() {});
});

EM_JS(void, WebAudioSuspend, (), {
    var context = Module.pelmoAudio.context;
    if (context.state === "running") context.suspend().catch(function() {});
});

EM_JS(int, WebAudioPlay, (uint32_t handle, int flush), {
    var audio = Module.pelmoAudio;
    var stream = audio.streams[handle];
    if (!stream) return 0;
    if (stream.playing && !flush) return 1;
    if (stream.source) { stream.source.onended = null; stream.source.stop(); }
    var source = audio.context.createBufferSource();
    source.buffer = stream.buffer;
    source.connect(audio.context.destination);
    source.onended = function() { stream.playing = false; stream.ended = true; };
    source.start();
    stream.source = source;
    stream.startedAt = audio.context.currentTime;
    stream.playing = true;
    stream.ended = false;
    return 1;
});

EM_JS(int, WebAudioFree, (uint32_t handle), {
    var audio = Module.pelmoAudio;
    var stream = audio.streams[handle];
    if (!stream) return 0;
    if (stream.source) { stream.source.onended = null; stream.source.stop(); }
    delete audio.streams[handle];
    return 1;
});

EM_JS(void, WebAudioClose, (), {
    var audio = Module.pelmoAudio;
    for (var handle in audio.streams) {
        var source = audio.streams[handle].source;
        if (source) { source.onended = null; source.stop(); }
    }
    audio.streams = {};
    audio.context.close().catch(function() {});
    audio.context = null;
});

EM_JS(int, WebAudioPlaying, (uint32_t handle), {
    var stream = Module.pelmoAudio.streams[handle];
    return stream && stream.playing ? 1 : 0;
});

// Seconds played of the stream, up to its length.
EM_JS(double, WebAudioPosition, (uint32_t handle), {
    var audio = Module.pelmoAudio;
    var stream = audio.streams[handle];
    if (!stream || !stream.source) return 0;
    if (stream.ended) return stream.buffer.duration;
    return Math.max(0, Math.min(stream.buffer.duration, audio.context.currentTime - stream.startedAt));
});
// clang-format on

HSTREAM nextHandle = 1;

}  // namespace

BASSBOOL BASS_Init(int device, uint32_t freq, uint32_t, void*) {
    if (initialised) return Fail(BASS_ERROR_ALREADY);
    if (device != -1 && device != 1) return Fail(BASS_ERROR_DEVICE);
    if (freq == 0 || freq > 192000) return Fail(BASS_ERROR_FORMAT);
    if (!WebAudioOpen()) return Fail(BASS_ERROR_DRIVER);
    initialised = true;
    outputRate = freq;
    return Succeed();
}

HSTREAM BASS_StreamCreateFile(BASSBOOL mem, const void* file, QWORD offset, QWORD length, uint32_t) {
    if (!initialised) return Fail(BASS_ERROR_INIT);
    if (mem || !file || offset != 0 || length != 0) return Fail(BASS_ERROR_NOTAVAIL);
    const char* path = static_cast<const char*>(file);
    // Only a regular file opens, as on the desktop.
    std::FILE* f = OpenDataFile(path);
    if (!f) return Fail(BASS_ERROR_FILEOPEN);
    std::fclose(f);
    // A file the page could not decode (or did not know to) holds no playable audio.
    if (!WebAudioHasDecoded(path)) return Fail(BASS_ERROR_FILEFORM);
    HSTREAM handle = nextHandle++;
    if (nextHandle == 0) nextHandle = 1;
    WebAudioCreate(handle, path);
    lastError = BASS_OK;
    return handle;
}

BASSBOOL BASS_Start() {
    if (!initialised) return Fail(BASS_ERROR_INIT);
    WebAudioResume();
    return Succeed();
}

BASSBOOL BASS_StreamPlay(HSTREAM handle, BASSBOOL flush, uint32_t) {
    if (!initialised) return Fail(BASS_ERROR_INIT);
    return WebAudioPlay(handle, flush ? 1 : 0) ? Succeed() : Fail(BASS_ERROR_HANDLE);
}

int BASS_ErrorGetCode() { return lastError; }

BASSBOOL BASS_Stop() {
    if (!initialised) return Fail(BASS_ERROR_INIT);
    WebAudioSuspend();
    return Succeed();
}

void BASS_StreamFree(HSTREAM handle) {
    if (!initialised) {
        lastError = BASS_ERROR_INIT;
        return;
    }
    lastError = WebAudioFree(handle) ? BASS_OK : BASS_ERROR_HANDLE;
}

BASSBOOL BASS_Free() {
    if (!initialised) return Fail(BASS_ERROR_INIT);
    WebAudioClose();
    initialised = false;
    return Succeed();
}

uint32_t BASS_ChannelIsActive(HSTREAM handle) {
    if (!initialised) return BASS_ACTIVE_STOPPED;
    return WebAudioPlaying(handle) ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED;
}

QWORD BASS_ChannelGetPosition(HSTREAM handle) {
    if (!initialised) return 0;
    return QWORD(WebAudioPosition(handle) * double(outputRate)) * 2 * sizeof(int16_t);
}
