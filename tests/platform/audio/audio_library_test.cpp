// The MP3 decoder (also through the tools' interface) and the audio library: real files made at
// test time, bad files refused cleanly, a stream that plays once to its end, heard through SDL's
// disk driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "platform/api/bass.h"
#include "platform/api/sound_decode.h"
#include "platform/audio/mp3_decoder.h"
#include "tests/platform/audio/test_mp3.h"
#include "tests/platform/files/file_test_support.h"

namespace fs = std::filesystem;

namespace {

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("pelmo_audio_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }

    // Every bad file the decoder and the library must refuse.
    void WriteBadFiles() {
        ASSERT_TRUE(WriteBytes(Path("empty.mp3"), ""));
        ASSERT_TRUE(WriteBytes(Path("text.mp3"), "This is not an MPEG audio file at all.\n"));
        std::string noise(20000, '\0');
        std::mt19937 random(12345);
        for (char& c : noise) c = char(random() & 0xFF);
        ASSERT_TRUE(WriteBytes(Path("noise.mp3"), noise));
        // An ID3v2 tag that promises more than the file holds, and nothing after it.
        ASSERT_TRUE(WriteBytes(Path("tag_only.mp3"), std::string("ID3\x03\x00\x00\x00\x00\x10\x00", 10)));
        fs::create_directories(dir / "folder.mp3");
    }

    fs::path dir;
};

size_t DecodeAll(Mp3Decoder& decoder, std::vector<int16_t>* keep = nullptr) {
    int16_t buffer[2 * 1000];
    size_t total = 0;
    for (size_t got; (got = decoder.Read(buffer, 1000)) > 0;) {
        total += got;
        if (keep) keep->insert(keep->end(), buffer, buffer + got * 2);
    }
    return total;
}

TEST_F(AudioTest, DecoderReadsStereoAndMonoFilesAtTheirRate) {
    struct Case {
        int rate, channels;
        bool gaplessTag;
    } cases[] = {{44100, 2, true}, {22050, 1, true}, {44100, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channel(s)" +
                     (c.gaplessTag ? ", LAME tag" : ""));
        ASSERT_TRUE(WriteTestMp3(Path("tone.mp3"), 0.5, c.rate, c.channels, c.gaplessTag));
        Mp3Decoder decoder;
        ASSERT_TRUE(decoder.Open(Path("tone.mp3"))) << decoder.error();
        EXPECT_EQ(decoder.Rate(), c.rate);
        EXPECT_EQ(decoder.Channels(), 2);
        std::vector<int16_t> samples;
        size_t frames = DecodeAll(decoder, &samples);
        if (c.gaplessTag) {
            // The tag's encoder delay and padding are cut: exactly the encoded samples, the tone
            // from its first sample on (the delay would be near silence).
            EXPECT_EQ(frames, size_t(c.rate / 2));
            double difference = 0, signal = 0;
            for (int i = 0; i < 1000 && size_t(i) < frames; ++i) {
                double d = double(samples[size_t(i) * 2]) - TestToneSample(i, c.rate);
                difference += d * d;
                signal += double(TestToneSample(i, c.rate)) * TestToneSample(i, c.rate);
            }
            EXPECT_LT(difference, 0.05 * signal) << "the first samples are the tone's";
        } else {
            // Without the tag the encoder delay and the padding of the last frame are decoded too.
            EXPECT_NEAR(double(frames), 0.5 * c.rate, 3.0 * 1152);
        }
        int16_t peak = 0;
        for (size_t i = 0; i + 1 < samples.size(); i += 2) {
            peak = std::max<int16_t>(peak, samples[i]);
            if (c.channels == 1) {
                ASSERT_EQ(samples[i], samples[i + 1]) << "mono is doubled";
            }
        }
        EXPECT_GT(peak, 4000) << "the tone is there";
        EXPECT_EQ(decoder.Read(samples.data(), 10), 0u) << "stays at the end";
        ASSERT_TRUE(decoder.Seek(0));
        EXPECT_EQ(DecodeAll(decoder), frames) << "a seek to the start decodes the same again";
    }
}

TEST_F(AudioTest, DecoderRefusesBadFiles) {
    WriteBadFiles();
    for (const char* name : {"missing.mp3", "empty.mp3", "text.mp3", "noise.mp3", "tag_only.mp3", "folder.mp3"}) {
        SCOPED_TRACE(name);
        Mp3Decoder decoder;
        EXPECT_FALSE(decoder.Open(Path(name)));
        EXPECT_FALSE(decoder.error().empty());
        int16_t buffer[64];
        EXPECT_EQ(decoder.Read(buffer, 32), 0u);
    }
}

// The tools' decoder (sound_decode.h) gives the audio library's samples, and its reasons.
TEST_F(AudioTest, SoundDecoderGivesTheLibrarysSamples) {
    for (int channels : {2, 1}) {
        SCOPED_TRACE(std::to_string(channels) + " channel(s)");
        ASSERT_TRUE(WriteTestMp3(Path("tone.mp3"), 0.5, 22050, channels));
        Mp3Decoder mp3;
        ASSERT_TRUE(mp3.Open(Path("tone.mp3"))) << mp3.error();
        std::vector<int16_t> expected;
        DecodeAll(mp3, &expected);
        std::string error;
        std::unique_ptr<SoundDecoder> decoder = OpenSoundDecoder(Path("tone.mp3"), &error);
        ASSERT_TRUE(decoder) << error;
        EXPECT_EQ(decoder->Rate(), 22050);
        EXPECT_EQ(decoder->Channels(), 2);
        std::vector<int16_t> samples, chunk(2 * 700);
        while (size_t got = decoder->Read(chunk.data(), 700))
            samples.insert(samples.end(), chunk.begin(), chunk.begin() + 2 * got);
        EXPECT_GT(samples.size(), 2u * 10000);
        EXPECT_TRUE(samples == expected);
    }
    WriteBadFiles();
    for (const char* name : {"missing.mp3", "noise.mp3", "folder.mp3"}) {
        SCOPED_TRACE(name);
        Mp3Decoder mp3;
        EXPECT_FALSE(mp3.Open(Path(name)));
        std::string error;
        EXPECT_EQ(OpenSoundDecoder(Path(name), &error), nullptr);
        EXPECT_EQ(error, mp3.error());
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(AudioTest, DecoderEndsCleanlyOnATruncatedFile) {
    ASSERT_TRUE(WriteTestMp3(Path("tone.mp3"), 1.0));
    std::string whole;
    {
        std::FILE* f = std::fopen(Path("tone.mp3").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char block[4096];
        for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) whole.append(block, n);
        std::fclose(f);
    }
    // Cut in the middle of a frame, and the same with the second half overwritten by noise.
    std::string cut = whole.substr(0, whole.size() / 2 + 77);
    std::string damaged = whole;
    std::mt19937 random(7);
    for (size_t i = whole.size() / 2; i < damaged.size(); ++i) damaged[i] = char(random() & 0xFF);
    for (const auto& [name, bytes] : {std::pair{"cut.mp3", cut}, std::pair{"damaged.mp3", damaged}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(WriteBytes(Path(name), bytes));
        Mp3Decoder decoder;
        ASSERT_TRUE(decoder.Open(Path(name)));
        size_t frames = DecodeAll(decoder);
        EXPECT_GT(frames, 10000u);
        EXPECT_LT(frames, 44100u + 2 * 1152u);
    }
}

TEST_F(AudioTest, LibraryRefusesBadFilesAndCallsOutOfOrder) {
    WriteBadFiles();
    EXPECT_EQ(BASS_StreamCreateFile(0, Path("missing.mp3").c_str(), 0, 0, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT) << "no stream before BASS_Init";
    EXPECT_FALSE(BASS_Start());
    EXPECT_FALSE(BASS_Free());

    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr));
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr)) << "a second start is refused";
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);

    struct Case {
        const char* name;
        int error;
    } cases[] = {{"missing.mp3", BASS_ERROR_FILEOPEN},  {"empty.mp3", BASS_ERROR_FILEFORM},
                 {"text.mp3", BASS_ERROR_FILEFORM},     {"noise.mp3", BASS_ERROR_FILEFORM},
                 {"tag_only.mp3", BASS_ERROR_FILEFORM}, {"folder.mp3", BASS_ERROR_FILEOPEN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BASS_StreamCreateFile(0, Path(c.name).c_str(), 0, 0, 0), 0u);
        EXPECT_EQ(BASS_ErrorGetCode(), c.error);
    }
    EXPECT_FALSE(BASS_StreamPlay(0, 0, 0));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    BASS_StreamFree(0);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_TRUE(BASS_Stop());
    EXPECT_TRUE(BASS_Free());
    EXPECT_FALSE(BASS_Free());
}

// The music is opened as the original's file system would: a FIFO is a missing file (and the open
// does not wait for a writer), a name in another letter case finds the file.
TEST_F(AudioTest, FifoIsAMissingFileAndOtherLetterCasesAreFound) {
    ASSERT_TRUE(file_test::MakeFifo(Path("fifo.mp3")));
    ASSERT_TRUE(WriteTestMp3(Path("Tone.MP3"), 0.5));
    const std::string fifo = Path("fifo.mp3");
    EXPECT_EQ(file_test::ExitCodeWithin(10,
                                        [&] {
                                            Mp3Decoder decoder;
                                            return decoder.Open(fifo) ? 1 : 0;
                                        }),
              0)
        << "-1: opening the FIFO blocked";
    Mp3Decoder decoder;
    ASSERT_TRUE(decoder.Open(Path("tone.mp3"))) << decoder.error();
    EXPECT_GT(DecodeAll(decoder), 20000u);

    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr));
    EXPECT_EQ(BASS_StreamCreateFile(0, fifo.c_str(), 0, 0, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    HSTREAM stream = BASS_StreamCreateFile(0, Path("TONE.mp3").c_str(), 0, 0, 0);
    EXPECT_NE(stream, 0u);
    BASS_StreamFree(stream);
    EXPECT_TRUE(BASS_Free());
}

// ID3v2 tags are skipped, not parsed: a tag in front of the music changes nothing, and one whose
// header claims more than the file holds is a file without music.
TEST_F(AudioTest, Id3v2TagsAreSkipped) {
    ASSERT_TRUE(WriteTestMp3(Path("plain.mp3"), 0.5));
    std::string music;
    {
        std::FILE* f = std::fopen(Path("plain.mp3").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        for (int c; (c = std::fgetc(f)) != EOF;) music += char(c);
        std::fclose(f);
    }
    const std::string frame("TIT2\0\0\0\x05\0\0\0tone", 15);
    const std::string tag = std::string("ID3\x03\0\0\0\0\0", 9) + char(frame.size()) + frame;
    ASSERT_TRUE(WriteBytes(Path("tagged.mp3"), tag + music));
    ASSERT_TRUE(WriteBytes(Path("lying.mp3"), std::string("ID3\x03\0\0\x24\0\0\0", 10) + music.substr(0, 600)));
    Mp3Decoder plain, tagged, lying;
    ASSERT_TRUE(plain.Open(Path("plain.mp3"))) << plain.error();
    ASSERT_TRUE(tagged.Open(Path("tagged.mp3"))) << tagged.error();
    std::vector<int16_t> a, b;
    DecodeAll(plain, &a);
    DecodeAll(tagged, &b);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(lying.Open(Path("lying.mp3")));
}

// What the library's output device plays, written to a file by SDL's "disk" driver, here faster
// than real time (1 ms for each 2048-frame buffer): 16-bit stereo at the output rate, silence
// included. Chosen while it exists (the environment names the driver when audio starts).
class DiskOutput {
public:
    explicit DiskOutput(const fs::path& file) : file(file) {
        Set("SDL_AUDIODRIVER", "disk");
        Set("SDL_DISKAUDIOFILE", file.c_str());
        Set("SDL_DISKAUDIODELAY", "1");
    }
    ~DiskOutput() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    DiskOutput(const DiskOutput&) = delete;
    DiskOutput& operator=(const DiskOutput&) = delete;

    // Bytes written so far (the device writes each buffer after it was mixed).
    uint64_t Bytes() const {
        std::error_code error;
        uint64_t size = fs::file_size(file, error);
        return error ? 0 : size;
    }
    // Waits until the device has played at least bytes; false after 20 s.
    bool WaitFor(uint64_t bytes) const {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Bytes() < bytes) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // The left channel of everything played, once the device is closed.
    std::vector<int16_t> Left() const {
        std::vector<int16_t> left;
        std::FILE* f = std::fopen(file.c_str(), "rb");
        if (!f) return left;
        for (int16_t frame[2]; std::fread(frame, sizeof frame, 1, f) == 1;) left.push_back(frame[0]);
        std::fclose(f);
        return left;
    }

private:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value, 1);
    }
    fs::path file;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Each stream played to its end and past it: the output holds the 0.3 s tone once, at its pitch,
// and then only silence; the stream stops by itself and its position stays where it ended.
TEST_F(AudioTest, StreamPlaysOnceToItsEndAtTheOutputRate) {
    ASSERT_TRUE(WriteTestMp3(Path("stereo.mp3"), 0.3, 44100, 2));
    ASSERT_TRUE(WriteTestMp3(Path("mono.mp3"), 0.3, 22050, 1));
    constexpr uint64_t kSecond = 44100 * 4;             // bytes of output
    constexpr uint64_t kBuffer = 2048 * 4;              // one buffer of the device
    std::vector<std::pair<uint64_t, uint64_t>> played;  // where in the output each stream started and ended
    {
        DiskOutput output(dir / "output.raw");
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr));
        BASS_Start();
        for (const char* name : {"stereo.mp3", "mono.mp3"}) {
            SCOPED_TRACE(name);
            HSTREAM stream = BASS_StreamCreateFile(0, Path(name).c_str(), 0, 0, 0);
            ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
            EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED) << "nothing plays before BASS_StreamPlay";
            uint64_t start = output.Bytes();
            ASSERT_TRUE(BASS_StreamPlay(stream, 0, 0));
            EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
            // The device goes on a second past the tone's end.
            ASSERT_TRUE(output.WaitFor(start + kSecond * 13 / 10 + kBuffer)) << "the output device plays";
            EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED) << "the stream ends by itself";
            // 0.3 s at the output rate, 4 bytes per stereo frame, give or take the codec's padding.
            QWORD end = BASS_ChannelGetPosition(stream);
            EXPECT_NEAR(double(end), 0.3 * kSecond, 2.0 * 1152 * 4 * 2);
            ASSERT_TRUE(output.WaitFor(output.Bytes() + kSecond / 2));
            EXPECT_EQ(BASS_ChannelGetPosition(stream), end) << "nothing more of it plays";
            played.emplace_back(start, start + end);
            BASS_StreamFree(stream);
            EXPECT_EQ(BASS_ErrorGetCode(), BASS_OK);
        }
        BASS_Stop();
        EXPECT_TRUE(BASS_Free());  // closes the output file
        ASSERT_EQ(played.size(), 2u);
        std::vector<int16_t> left = output.Left();
        ASSERT_GE(left.size() * 4, played.back().second + kSecond / 2);
        for (size_t k = 0; k < played.size(); ++k) {
            SCOPED_TRACE(k == 0 ? "stereo.mp3" : "mono.mp3");
            // Sounding from where the stream started (the file's size lagged the device by up to a
            // buffer then, and a buffer may have been mixed and not yet written) to where its
            // position ended, a buffer later at most.
            size_t from = size_t(played[k].first / 4), to = size_t((played[k].second + 3 * kBuffer) / 4);
            size_t next = k + 1 < played.size() ? size_t(played[k + 1].first / 4) : left.size();
            size_t first = next, last = 0;
            for (size_t i = from; i < next; ++i) {
                if (std::abs(left[i]) <= 1000) continue;
                if (first == next) first = i;
                last = i;
            }
            ASSERT_LT(first, last) << "the tone is heard";
            EXPECT_LE(last, to) << "the tone ends where its position ended";
            EXPECT_NEAR(double(last - first), 0.3 * 44100, 1152.0) << "the tone is heard once, 0.3 s long";
            int crossings = 0;
            for (size_t i = first; i < last; ++i) crossings += (left[i] < 0) != (left[i + 1] < 0) ? 1 : 0;
            EXPECT_NEAR(crossings / 2.0 / (double(last - first) / 44100), 440.0, 10.0)
                << "its pitch at the output rate";
            size_t sounding = 0, silence = next > to ? next - to : 0;
            for (size_t i = to; i < next; ++i) sounding += left[i] != 0 ? 1 : 0;
            EXPECT_EQ(sounding, 0u) << "silence after the end, for " << silence << " frames";
            EXPECT_GE(silence, size_t(44100 / 2)) << "that long a silence was played";
        }
    }
    EXPECT_TRUE(BASS_Init(-1, 44100, 0, nullptr)) << "the library starts again after BASS_Free";
    EXPECT_TRUE(BASS_Free());
}

}  // namespace
