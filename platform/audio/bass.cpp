// The audio library over SDL2 audio: one output device whose callback pulls decoded MP3 samples
// from each playing stream (Mp3Decoder), converts them to the output rate and mixes them.
// Main-thread calls and the callback share the stream table under SDL's device lock.
#include "platform/api/bass.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/api/file_open.h"
#include "platform/api/program_name.h"
#include "platform/audio/mp3_decoder.h"

namespace {

// One opened file and its playback state. Once it is in the stream table the callback may use it,
// so its fields are then touched only under the device lock.
struct Stream {
    Mp3Decoder decoder;
    SDL_AudioStream* converter = nullptr;  // file rate -> output rate
    bool playing = false;
    bool drained = false;    // the decoder reached its end and the converter was flushed
    // Counted at the output rate, not the file's, and set back to 0 when the stream restarts.
    uint64_t framesOut = 0;  // output frames mixed so far

    ~Stream() {
        if (converter) SDL_FreeAudioStream(converter);
    }
};

// Everything between BASS_Init and BASS_Free; BASS_Free puts these defaults back.
struct AudioState {
    bool initialised = false;
    bool dummyDriver = false;  // playing silently on SDL's "dummy" driver
    SDL_AudioDeviceID output = 0;
    int outputRate = 44100;
    std::map<HSTREAM, std::unique_ptr<Stream>> streams;
    HSTREAM nextHandle = 1;
    std::vector<int16_t> scratch;  // callback-only: one stream's converted samples
    std::vector<int32_t> mix;      // callback-only: the sum of the streams
};

AudioState audio;
std::atomic<int> lastError{BASS_OK};

// The 0 returned serves both as false and, from BASS_StreamCreateFile, as the handle that means
// failure.
BASSBOOL Fail(int code) {
    lastError = code;
    return 0;
}
BASSBOOL Succeed() {
    lastError = BASS_OK;
    return 1;
}

// Keeps libasound's own complaints (it prints them on its own when no card exists) off standard
// error while an output is probed; our single line says what happened instead.
class QuietStderr {
public:
    QuietStderr() {
        // Text already buffered must reach the real standard error before descriptor 2 is
        // redirected.
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        int null = open("/dev/null", O_WRONLY);
        // If either descriptor could not be had, standard error stays as it is, since it could not
        // be restored afterwards.
        if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        // Flushed while still redirected, so that text buffered during the probe is dropped too.
        std::fflush(stderr);
        if (saved >= 0) {
            dup2(saved, STDERR_FILENO);
            close(saved);
        }
    }
    // A copy would restore and close the same saved descriptor a second time.
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved = -1;
};

// Fills one stream's share of the callback: converted samples added with saturation into mix.
void MixStream(Stream& s, int32_t* mix, int frames) {
    // Two 16-bit samples per frame: 2048 frames need 8192 bytes.
    int wantBytes = frames * 2 * int(sizeof(int16_t));
    int16_t decoded[4096];
    // Decodes only until the converter can fill this callback; what is left over stays in it for
    // the next one.
    while (!s.drained && SDL_AudioStreamAvailable(s.converter) < wantBytes) {
        size_t got = s.decoder.Read(decoded, sizeof(decoded) / sizeof(decoded[0]) / 2);
        if (got == 0) {
            // The converter holds back some input for resampling; the flush releases it, so the
            // tail of the file is heard.
            SDL_AudioStreamFlush(s.converter);
            s.drained = true;
            break;
        }
        if (SDL_AudioStreamPut(s.converter, decoded, int(got * 2 * sizeof(int16_t))) != 0) {
            s.drained = true;
            break;
        }
    }
    audio.scratch.resize(size_t(frames) * 2);
    int bytes = SDL_AudioStreamGet(s.converter, audio.scratch.data(), wantBytes);
    int samples = bytes > 0 ? bytes / int(sizeof(int16_t)) : 0;
    // A plain 32-bit sum; clamping waits until Callback has added every playing stream.
    for (int i = 0; i < samples; ++i) mix[i] += audio.scratch[size_t(i)];
    s.framesOut += uint64_t(samples / 2);
    // The end of the decoder is not the end of playback: the stream counts as playing until its
    // converted samples are used up too.
    if (s.drained && SDL_AudioStreamAvailable(s.converter) == 0) s.playing = false;
}

// Runs on SDL's audio thread with the device lock held, so the stream table cannot change during
// the loop.
void SDLCALL Callback(void*, Uint8* out, int len) {
    int frames = len / int(2 * sizeof(int16_t));
    std::vector<int32_t>& mix = audio.mix;
    // Starting from zeros gives silence when no stream is playing.
    mix.assign(size_t(frames) * 2, 0);
    for (auto& [handle, stream] : audio.streams)
        if (stream->playing) MixStream(*stream, mix.data(), frames);
    auto* samples = reinterpret_cast<int16_t*>(out);
    // Two streams at 30000 and 10000 sum to 40000, which is written as 32767 instead of wrapping
    // to a negative sample.
    for (size_t i = 0; i < mix.size(); ++i) samples[i] = int16_t(std::clamp(mix[i], -32768, 32767));
    std::fill(out + mix.size() * sizeof(int16_t), out + len, Uint8(0));
}

SDL_AudioDeviceID OpenOutput(uint32_t freq) {
    SDL_AudioSpec want{};
    want.freq = int(freq);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 2048;
    want.callback = Callback;
    // As no changes are allowed, the callback runs at exactly the requested rate, which is why
    // BASS_Init can record freq as outputRate.
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

}  // namespace

// Devices -1 and 1 both open SDL's default output. The shared state is written only after an
// output is open, so a failed call can be repeated.
BASSBOOL BASS_Init(int device, uint32_t freq, uint32_t, void*) {
    if (audio.initialised) return Fail(BASS_ERROR_ALREADY);
    if (device != -1 && device != 1) return Fail(BASS_ERROR_DEVICE);
    if (freq == 0 || freq > 192000) return Fail(BASS_ERROR_FORMAT);

    SDL_AudioDeviceID output = 0;
    {
        // The inner scope restores standard error before the message below is printed.
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            output = OpenOutput(freq);
            // Undoes the initialisation, so that the second attempt chooses its driver afresh.
            if (output == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    bool dummy = false;
    if (output == 0) {
        std::fprintf(stderr, "No audio output could be opened (%s); playing silently.\n", SDL_GetError());
        // Override priority outranks a driver set in the environment.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        int result = SDL_InitSubSystem(SDL_INIT_AUDIO);
        // The hint is read during initialisation only; resetting it lets a later BASS_Init try
        // real hardware again.
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (result != 0) return Fail(BASS_ERROR_DRIVER);
        output = OpenOutput(freq);
        if (output == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return Fail(BASS_ERROR_DRIVER);
        }
        dummy = true;
    }
    audio.initialised = true;
    audio.dummyDriver = dummy;
    audio.output = output;
    audio.outputRate = int(freq);
    return Succeed();
}

HSTREAM BASS_StreamCreateFile(BASSBOOL mem, const void* file, QWORD offset, QWORD length, uint32_t) {
    if (!audio.initialised) return Fail(BASS_ERROR_INIT);
    // Only whole files given by path are played.
    if (mem || !file || offset != 0 || length != 0) return Fail(BASS_ERROR_NOTAVAIL);
    auto stream = std::make_unique<Stream>();
    if (!stream->decoder.Open(static_cast<const char*>(file))) {
        const char* path = static_cast<const char*>(file);
        // Open reports only failure, so the file is opened once more to tell an unreadable file
        // from one that is not MP3.
        const int fd = OpenDataFileDescriptor(path);
        if (fd < 0) {
            std::fprintf(stderr, "%s: cannot read %s: %s\n", ProgramName(), PrintableName(path).c_str(),
                         std::strerror(errno));
            return Fail(BASS_ERROR_FILEOPEN);
        }
        close(fd);
        std::fprintf(stderr, "%s: cannot play %s: not an MP3 stream\n", ProgramName(), PrintableName(path).c_str());
        return Fail(BASS_ERROR_FILEFORM);
    }
    stream->converter =
        SDL_NewAudioStream(AUDIO_S16SYS, 2, int(stream->decoder.Rate()), AUDIO_S16SYS, 2, audio.outputRate);
    if (!stream->converter) return Fail(BASS_ERROR_FORMAT);
    HSTREAM handle = audio.nextHandle++;
    // On wrap-around 0 is skipped, as it means failure.
    if (audio.nextHandle == 0) audio.nextHandle = 1;
    // Opening and probing the file happened before the lock, so other streams do not stall
    // meanwhile.
    SDL_LockAudioDevice(audio.output);
    audio.streams[handle] = std::move(stream);
    SDL_UnlockAudioDevice(audio.output);
    lastError = BASS_OK;
    return handle;
}

// SDL opens a device paused, so no stream advances before this call, even one already marked as
// playing.
BASSBOOL BASS_Start() {
    if (!audio.initialised) return Fail(BASS_ERROR_INIT);
    SDL_PauseAudioDevice(audio.output, 0);
    return Succeed();
}

BASSBOOL BASS_StreamPlay(HSTREAM handle, BASSBOOL flush, uint32_t) {
    if (!audio.initialised) return Fail(BASS_ERROR_INIT);
    SDL_LockAudioDevice(audio.output);
    auto it = audio.streams.find(handle);
    bool found = it != audio.streams.end();
    if (found) {
        Stream& s = *it->second;
        // A stream that ended, or a flushed one, starts again from its beginning.
        if (flush || s.drained) {
            s.decoder.Seek(0);
            // Without this, converted samples from the old position would be heard before the new
            // start.
            SDL_AudioStreamClear(s.converter);
            s.drained = false;
            s.framesOut = 0;
        }
        s.playing = true;
    }
    SDL_UnlockAudioDevice(audio.output);
    return found ? Succeed() : Fail(BASS_ERROR_HANDLE);
}

int BASS_ErrorGetCode() { return lastError; }

BASSBOOL BASS_Stop() {
    if (!audio.initialised) return Fail(BASS_ERROR_INIT);
    SDL_PauseAudioDevice(audio.output, 1);
    return Succeed();
}

void BASS_StreamFree(HSTREAM handle) {
    if (!audio.initialised) {
        lastError = BASS_ERROR_INIT;
        return;
    }
    // Declared outside the lock, so the decoder and converter are destroyed after it is released.
    std::unique_ptr<Stream> freed;
    SDL_LockAudioDevice(audio.output);
    auto it = audio.streams.find(handle);
    if (it != audio.streams.end()) {
        freed = std::move(it->second);
        audio.streams.erase(it);
    }
    SDL_UnlockAudioDevice(audio.output);
    lastError = freed ? BASS_OK : BASS_ERROR_HANDLE;
}

BASSBOOL BASS_Free() {
    if (!audio.initialised) return Fail(BASS_ERROR_INIT);
    SDL_CloseAudioDevice(audio.output);  // waits for the callback to finish
    // The converters are freed before SDL's audio subsystem shuts down.
    audio.streams.clear();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Handles count from 1 again, so one kept from before may later name a different stream.
    audio = AudioState{};
    return Succeed();
}

uint32_t BASS_ChannelIsActive(HSTREAM handle) {
    if (!audio.initialised) return BASS_ACTIVE_STOPPED;
    SDL_LockAudioDevice(audio.output);
    auto it = audio.streams.find(handle);
    bool playing = it != audio.streams.end() && it->second->playing;
    SDL_UnlockAudioDevice(audio.output);
    return playing ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED;
}

QWORD BASS_ChannelGetPosition(HSTREAM handle) {
    if (!audio.initialised) return 0;
    SDL_LockAudioDevice(audio.output);
    auto it = audio.streams.find(handle);
    QWORD frames = it != audio.streams.end() ? it->second->framesOut : 0;
    SDL_UnlockAudioDevice(audio.output);
    // Bytes of 16-bit stereo at the output rate: at 44100, half a second is 22050 frames, or 88200
    // bytes.
    return frames * 2 * sizeof(int16_t);
}
