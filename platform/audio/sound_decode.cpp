// sound_decode.h through Mp3Decoder, the decoder the audio library plays with.
#include "platform/api/sound_decode.h"

#include "platform/audio/mp3_decoder.h"

namespace {

class Mp3SoundDecoder final : public SoundDecoder {
public:
    long Rate() const override { return mp3.Rate(); }
    int Channels() const override { return mp3.Channels(); }
    size_t Read(int16_t* out, size_t maxFrames) override { return mp3.Read(out, maxFrames); }

    // Public so that OpenSoundDecoder can open it and fetch its error; callers hold only a
    // SoundDecoder and never reach it.
    Mp3Decoder mp3;
};

}  // namespace

// On success *error is left untouched, so the returned pointer alone tells the outcome.
std::unique_ptr<SoundDecoder> OpenSoundDecoder(const std::string& path, std::string* error) {
    auto decoder = std::make_unique<Mp3SoundDecoder>();
    if (!decoder->mp3.Open(path)) {
        // Copied before returning, since the decoder that owns the text is destroyed on return.
        if (error) *error = decoder->mp3.error();
        return nullptr;
    }
    return decoder;
}
