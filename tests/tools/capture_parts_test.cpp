// pelmo-capture's newer pieces on their own: the split plan and the join list, the writer queue,
// the output rules, the data folder check, the encoder's choices and how it ends a stuck, stopped
// or killed ffmpeg.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/capture_test_support.h"
#include "tools/pelmo-capture/capture_options.h"
#include "tools/pelmo-capture/capture_plan.h"
#include "tools/pelmo-capture/data_folder.h"
#include "tools/pelmo-capture/frame_queue.h"
#include "tools/pelmo-capture/output_rules.h"
#include "tools/pelmo-capture/segment_run.h"
#include "tools/pelmo-capture/staged_file.h"
#include "tools/pelmo-capture/stop_request.h"
#include "tools/pelmo-capture/video_encoder.h"
#include "tools/pelmo-capture/video_join.h"

namespace fs = std::filesystem;

namespace {

// Puts a program name in front, because the parser takes its arguments as main would get them,
// with the name at index 0. The vector holds bare pointers, so strings passed through c_str() must
// outlive the call.
bool Parse(std::vector<const char*> args, CaptureOptions& options, std::string& error) {
    args.insert(args.begin(), "pelmo-capture");
    return ParseCaptureOptions(int(args.size()), args.data(), options, error);
}

// Goes from the defaults through explicit choices to refused values. A jobs value of 0 after
// parsing means that no number was given and the plan chooses one.
TEST(CaptureOptions, EncoderJobsAndOverwriteChoices) {
    CaptureOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--video", "v.mp4"}, o, error)) << error;
    EXPECT_EQ(o.jobs, 0);
    EXPECT_FALSE(o.force);
    EXPECT_FALSE(o.encoder.lossless);
    EXPECT_FALSE(o.segment);
    ASSERT_TRUE(
        Parse({"--video", "v.mkv", "--jobs", "3", "--crf", "0", "--preset", "slow", "--lossless", "-y"}, o, error))
        << error;
    EXPECT_EQ(o.jobs, 3);
    EXPECT_EQ(o.encoder.crf, 0);
    EXPECT_EQ(o.encoder.preset, "slow");
    EXPECT_TRUE(o.encoder.lossless);
    EXPECT_TRUE(o.force);
    // At 10 frames a second up to second 10 the span has 100 frames, so the segment 40:60 ends
    // exactly at its edge (40 + 60 = 100) and is accepted. The refused 90:11 in the table below
    // would reach 101.
    ASSERT_TRUE(Parse({"--frames", "f", "--force", "--fps", "10", "--to", "10", "--segment", "40:60:3"}, o, error))
        << error;
    EXPECT_TRUE(o.force);
    EXPECT_TRUE(o.segment);
    EXPECT_EQ(o.segmentFirst, 40u);
    EXPECT_EQ(o.segmentCount, 60u);
    EXPECT_EQ(o.progressFd, 3);

    // The reason is searched for as a part of the message, so the entries give only the telling
    // beginning and the rest of the wording may change. The sizes cover an odd width, a missing
    // height, one too small and one too large.
    struct Case {
        std::vector<const char*> args;
        const char* reason;
    } cases[] = {
        {{"--video", "v.mp4", "--jobs", "0"}, "--jobs takes a whole number from 1"},
        {{"--video", "v.mp4", "--jobs", "many"}, "--jobs takes a whole number from 1"},
        {{"--video", "v.mp4", "--crf", "52"}, "--crf takes a whole number from 0"},
        {{"--video", "v.mp4", "--crf", "-1"}, "--crf takes a whole number from 0"},
        {{"--video", "v.mp4", "--preset", "quick"}, "--preset takes one of ultrafast"},
        {{"--frames", "f", "--segment", "1:0:3"}, "--segment takes FIRST:COUNT:FD"},
        {{"--frames", "f", "--segment", "1:2"}, "--segment takes FIRST:COUNT:FD"},
        {{"--frames", "f", "--fps", "10", "--to", "10", "--segment", "90:11:3"}, "--segment lies outside the span"},
        {{"--frames", "f", "--size", "1441x1080"}, "--size takes WIDTHxHEIGHT, both even"},
        {{"--frames", "f", "--size", "1440"}, "--size takes WIDTHxHEIGHT"},
        {{"--frames", "f", "--size", "8x6"}, "--size takes WIDTHxHEIGHT"},
        {{"--frames", "f", "--size", "20000x15000"}, "--size takes WIDTHxHEIGHT"},
        {{"--frames", "f", "--msaa", "-4"}, "--msaa takes the samples per pixel"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Parse(c.args, o, error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << "got: " << error;
    }
    EXPECT_NE(CaptureUsage("x").find("pillarboxed"), std::string::npos);
    ASSERT_TRUE(Parse({"--frames", "f", "--size", "2880x2160", "--msaa", "4"}, o, error)) << error;
    EXPECT_EQ(o.width, 2880u);
    EXPECT_EQ(o.height, 2160u);
    EXPECT_EQ(o.msaa, 4u);
}

// The picture is 4:3 and is centred in the frame. In 1920x1080 the height limits it: 1080 * 4 / 3
// = 1440 wide, leaving (1920 - 1440) / 2 = 240 at the left. In 1080x1920 the width does: 1080 * 3
// / 4 = 810 high, with (1920 - 810) / 2 = 555 above.
TEST(CaptureSize, TheDemosPictureKeepsItsShapeInsideAnyFrame) {
    struct Case {
        uint32_t width, height, boxWidth, boxHeight, x, y;
    } cases[] = {
        {640, 480, 640, 480, 0, 0},      {1440, 1080, 1440, 1080, 0, 0},
        {2880, 2160, 2880, 2160, 0, 0},  {1920, 1080, 1440, 1080, 240, 0},  // wider: pillarboxed
        {800, 480, 640, 480, 80, 0},     {640, 600, 640, 480, 0, 60},       // taller: letterboxed
        {1080, 1920, 1080, 810, 0, 555}, {642, 480, 640, 480, 1, 0},
    };
    for (const Case& c : cases) {
        PictureBox box = FitPicture(c.width, c.height);
        EXPECT_EQ(box.width, c.boxWidth) << c.width << "x" << c.height;
        EXPECT_EQ(box.height, c.boxHeight) << c.width << "x" << c.height;
        EXPECT_EQ(box.x, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(box.y, c.y) << c.width << "x" << c.height;
    }
}

// Pieces may differ by one frame at most. 11280 frames in 7 pieces make 1611 each with 3 left
// over, so three pieces have 1612. Asking for 5 pieces of 2 frames gives 2, since a piece without
// frames is not allowed.
TEST(CaptureSplit, PiecesFollowOnCoverTheSpanAndAreNeverEmpty) {
    struct Case {
        uint64_t frames;
        int jobs;  // pieces asked for
        size_t pieces;
    } cases[] = {{11280, 4, 4}, {11280, 7, 7}, {10, 3, 3}, {2, 5, 2}, {1, 1, 1}, {100, 1, 1}};
    for (const Case& c : cases) {
        std::vector<Segment> plan = PlanSegments(c.frames, c.jobs);
        ASSERT_EQ(plan.size(), c.pieces) << c.frames << " frames, " << c.jobs << " jobs";
        // next is where the following piece has to start. Checking it at each piece rules out gaps
        // and overlaps, and its final value shows that the span is covered to the end.
        uint64_t next = 0, smallest = UINT64_MAX, largest = 0;
        for (const Segment& piece : plan) {
            EXPECT_EQ(piece.first, next);
            EXPECT_GT(piece.count, 0u);
            next += piece.count;
            smallest = std::min(smallest, piece.count);
            largest = std::max(largest, piece.count);
        }
        EXPECT_EQ(next, c.frames);
        EXPECT_LE(largest - smallest, 1u) << "pieces of equal length";
    }
    CaptureOptions o;
    o.jobs = 6;
    EXPECT_EQ(CaptureJobs(o), 6);
    o.to = 0.05;  // three frames: never more processes than frames
    EXPECT_EQ(CaptureJobs(o), 3);
    o.jobs = 0;
    o.to = 5;  // short spans stay in one process whatever the machine
    EXPECT_EQ(CaptureJobs(o), 1);
    CaptureOptions whole;  // 188 s: four pieces a process; shorter spans fewer, never under one each
    // For 4 processes, 188 seconds give the full 4 * 4 = 16 pieces and 40 seconds only 5, still
    // above the lower bound of one piece per process. The 3 seconds further down are at that
    // bound: 3 processes, 3 pieces.
    EXPECT_EQ(CapturePieces(whole, 4), 16);
    whole.to = 40;
    EXPECT_EQ(CapturePieces(whole, 4), 5);
    whole.to = 3;
    EXPECT_EQ(CapturePieces(whole, 3), 3);
}

// The plan from the frame-cost model: a whole-demo capture draws on each piece's own thread, with
// encoder threads that keep pace with it, in as many processes as fill the processors and one more
// per eight of them; one process (short spans, one processor, --jobs 1) and fixed jobs share the
// processors out instead.
TEST(CapturePlan, ThreadsOfAllPiecesFitTheProcessors) {
    // A width and height of 0 leave the default size, 640x480. A planned rasteriser value of 0
    // stands for drawing on the piece's own thread, while the rows with one process or fixed jobs
    // share out real thread counts.
    struct Case {
        const char* what;
        int processors;
        uint32_t width, height, msaa;
        bool lossless;
        double to;
        int jobs;  // --jobs (0: chosen)
        uint64_t memory;
        int plannedJobs, pieces, rasteriser, encoder;
    } cases[] = {
        {"640x480, 15 processors", 15, 0, 0, 0, false, 188, 0, 0, 13, 25, 0, 1},
        {"640x480, 4 processors", 4, 0, 0, 0, false, 188, 0, 0, 4, 16, 0, 1},
        {"640x480, 2 processors", 2, 0, 0, 0, false, 188, 0, 0, 3, 12, 0, 1},
        {"640x480, 1 processor: one process", 1, 0, 0, 0, false, 188, 0, 0, 1, 1, 0, 1},
        {"1920x1080 with 4 samples", 15, 1920, 1080, 4, false, 188, 0, 0, 14, 56, 0, 1},
        {"1920x1080 with 4 samples, 4 processors", 4, 1920, 1080, 4, false, 188, 0, 0, 5, 20, 0, 1},
        {"3840x2160 without loss: encoding costs more than drawing", 15, 3840, 2160, 0, true, 188, 0, 0, 7, 28, 0, 3},
        {"3840x2160 in 4 GB: as many as half of it holds", 15, 3840, 2160, 0, false, 188, 0, 4000000000ull, 2, 8, 0, 1},
        {"a short span: one process, the rasteriser beside the encoder", 15, 0, 0, 0, false, 10, 0, 0, 1, 1, 11, 4},
        {"--jobs 3: each its share", 15, 0, 0, 0, false, 188, 3, 0, 3, 12, 4, 1},
    };
    for (const Case& c : cases) {
        CaptureOptions o;
        o.videoFile = "out.mp4";
        o.width = c.width;
        o.height = c.height;
        o.msaa = c.msaa;
        o.encoder.lossless = c.lossless;
        o.to = c.to;
        o.jobs = c.jobs;
        CapturePlan plan = PlanCapture(o, c.processors, c.memory);
        EXPECT_EQ(plan.jobs, c.plannedJobs) << c.what;
        EXPECT_EQ(plan.pieces, c.pieces) << c.what;
        EXPECT_EQ(plan.rasteriserThreads, c.rasteriser) << c.what;
        EXPECT_EQ(plan.encoderThreads, c.encoder) << c.what;
        // Only plans that chose their own number of processes follow the rule checked here. With
        // --jobs given or a single process the processors are divided up instead, and the table's
        // numbers are the whole check.
        if (c.jobs == 0 && plan.jobs > 1) {
            // The processors the pieces keep busy fill the machine, with a piece more per eight.
            FrameCost cost = EstimateFrameCost(o);
            // Processors one piece keeps busy: its work per frame divided by the time a frame
            // takes. Drawing and encoding overlap, so that time is the longer of the two, with
            // encoding spread over its threads. Drawing of 4 ms and encoding of 6 ms on 3 threads
            // would give 10 / max(4, 2) = 2.5. The inner max avoids dividing by zero when a plan
            // has no encoder threads.
            double busy =
                (cost.drawMs + cost.encodeMs) / std::max(cost.drawMs, cost.encodeMs / std::max(plan.encoderThreads, 1));
            // One per eight processors, rounded up: 15 give (15 + 7) / 8 = 2, and 4 give 1.
            int spare = (c.processors + 7) / 8;
            // The plan must not be larger than needed: without the spare pieces and one more, the
            // rest would leave processors idle. For 15 processors and 13 jobs, 13 - 2 - 1 = 10
            // pieces must keep fewer than 15 busy.
            EXPECT_LT((plan.jobs - spare - 1) * busy, c.processors) << c.what;
            // A memory limit can hold the number of processes below what fills the machine, as in
            // the 4 GB row, so the lower bound is checked only without one.
            if (c.memory == 0) {
                EXPECT_GE(plan.jobs * busy, c.processors) << c.what;
            }
        }
    }
}

// Compares estimates with each other and not with fixed milliseconds, so the model's constants can
// be tuned without touching this test as long as the order of the costs stays.
TEST(CapturePlan, CostsFollowSizeSamplesPresetAndOutputs) {
    CaptureOptions small, large, msaa, slow, frames;
    small.videoFile = large.videoFile = msaa.videoFile = slow.videoFile = "v.mp4";
    large.width = msaa.width = 1920;
    large.height = msaa.height = 1080;
    msaa.msaa = 4;
    slow.encoder.preset = "slow";
    frames.framesDir = "frames";
    EXPECT_LT(EstimateFrameCost(small).drawMs, EstimateFrameCost(large).drawMs);
    EXPECT_LT(EstimateFrameCost(large).drawMs, EstimateFrameCost(msaa).drawMs);
    // Exact equality of the two doubles holds only while the sample count stays out of the
    // encoding estimate altogether.
    EXPECT_EQ(EstimateFrameCost(large).encodeMs, EstimateFrameCost(msaa).encodeMs) << "samples are resolved first";
    // Bars cost the encoder, not the drawing: 1920 x 1080 draws the 1440 x 1080 picture.
    CaptureOptions picture = large;
    picture.width = 1440;
    EXPECT_EQ(EstimateFrameCost(picture).drawMs, EstimateFrameCost(large).drawMs);
    EXPECT_LT(EstimateFrameCost(picture).encodeMs, EstimateFrameCost(large).encodeMs);
    EXPECT_GT(EstimateFrameCost(slow).encodeMs, EstimateFrameCost(small).encodeMs);
    EXPECT_GT(EstimateFrameCost(frames).encodeMs, 0.0) << "PNG compression";
    // Frames alone: nothing for an encoder, the pieces still draw on their own threads.
    CapturePlan plan = PlanCapture(frames, 15, 0);
    EXPECT_GT(plan.jobs, 1);
    EXPECT_EQ(plan.encoderThreads, 0);
    EXPECT_EQ(plan.rasteriserThreads, 0);
}

TEST(CaptureSplit, JoinListGivesEachPieceItsExactLengthAndQuotesNames) {
    // Each piece is one frame at 3 frames a second. The ends fall at 0.333333, 0.666667 and
    // 1.000000, and each duration is the difference of two rounded ends, so the middle one is
    // 0.333334 and the sum is exactly one second. Rounding each length by itself would lose a
    // millionth. In the quoted name, the apostrophe closes the quotes, follows escaped, and opens
    // them again.
    std::string list = ConcatList({{"/a/piece_0.mp4", 1}, {"/b/it's.mp4", 1}, {"/c/p.mp4", 1}}, 3);
    EXPECT_EQ(list,
              "ffconcat version 1.0\n"
              "file '/a/piece_0.mp4'\nduration 0.333333\n"
              "file '/b/it'\\''s.mp4'\nduration 0.333334\n"
              "file '/c/p.mp4'\nduration 0.333333\n");
}

TEST(CaptureQueue, WritesInOrderThroughItsOwnBuffersAndStopsAtAFailure) {
    std::vector<uint64_t> order;
    std::set<const uint8_t*> seen;
    {
        // Three buffers of 16 bytes. The callback fills order and seen while this thread draws;
        // they are read without a lock only after Finish has returned and the queue is gone.
        FrameQueue queue(3, 16, [&](const uint8_t* frame, uint64_t index, std::string&) {
            EXPECT_EQ(frame[0], uint8_t(index));
            order.push_back(index);
            seen.insert(frame);
            return true;
        });
        for (uint64_t i = 0; i < 50; ++i) {
            // With fifty frames and three buffers, Acquire has to wait for the writer to give
            // buffers back. A null pointer would mean that the writer failed.
            uint8_t* buffer = queue.Acquire();
            ASSERT_NE(buffer, nullptr);
            buffer[0] = uint8_t(i);
            queue.Submit(buffer, i);
        }
        std::string error;
        EXPECT_TRUE(queue.Finish(error)) << error;
        EXPECT_EQ(queue.Written(), 50u);
    }
    // Ends the test on a wrong count, since the loop below indexes up to 49.
    ASSERT_EQ(order.size(), 50u);
    for (uint64_t i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_LE(seen.size(), 3u) << "the buffers are reused";

    // Frames 0 and 1 are written and frame 2 fails, which is why Written() is 2 at the end and
    // Finish hands on the callback's text.
    FrameQueue failing(2, 8, [](const uint8_t*, uint64_t index, std::string& error) {
        if (index < 2) return true;
        error = "disk full";
        return false;
    });
    int acquired = 0;
    for (uint64_t i = 0; i < 100; ++i) {
        uint8_t* buffer = failing.Acquire();
        if (!buffer) break;
        ++acquired;
        failing.Submit(buffer, i);
    }
    // How many buffers are handed out before the failure shows depends on the timing of the two
    // sides, so only the early end is checked and not an exact count.
    EXPECT_LT(acquired, 100) << "Acquire gives nothing once the writer failed";
    std::string error;
    EXPECT_FALSE(failing.Finish(error));
    EXPECT_EQ(error, "disk full");
    EXPECT_EQ(failing.Written(), 2u);
}

// A queue holding the buffer written last (lent to a pipe) hands it out again only once the next
// frame is written: while frame i is written, frame i - 1's buffer still holds frame i - 1, even
// with the drawing side waiting for a buffer the whole time.
TEST(CaptureQueue, HeldBuffersStayUnchangedUntilTheNextFrameIsWritten) {
    constexpr uint64_t kFrames = 6;
    std::mutex mutex;
    std::condition_variable stamped;
    // Number of the frame stamped last. The mutex guards it together with the bytes of the
    // buffers, so that the callback's look at a buffer cannot race with the stamping of a new
    // frame.
    uint64_t lastStamped = 0;
    const uint8_t* previous = nullptr;
    std::vector<std::string> faults;
    {
        FrameQueue queue(
            2, 16,
            [&](const uint8_t* frame, uint64_t index, std::string&) {
                // Waiting releases the mutex, so the drawing side can stamp frame index + 1 if it
                // gets a buffer. From frame 1 on, one of the two buffers is being written and the
                // other is held, so a correct queue lets this wait run out its 50 ms. A queue that
                // freed the held buffer early would have it overwritten by now.
                std::unique_lock<std::mutex> lock(mutex);
                // Give the drawing side the chance to take a buffer that is not free yet.
                stamped.wait_for(lock, std::chrono::milliseconds(50), [&] { return lastStamped > index; });
                if (frame[0] != uint8_t(index)) faults.push_back("frame " + std::to_string(index) + " changed");
                // Null at frame 0, which has no predecessor. Later, a buffer reused too early
                // carries a newer frame's number instead of index - 1.
                if (previous && previous[0] != uint8_t(index - 1))
                    faults.push_back("frame " + std::to_string(index - 1) + " reused while frame " +
                                     std::to_string(index) + " was written");
                previous = frame;
                return true;
            },
            1);
        for (uint64_t i = 0; i < kFrames; ++i) {
            // Taken before the mutex, because it may block until the callback has finished a frame
            // and the callback needs that mutex.
            uint8_t* buffer = queue.Acquire();
            ASSERT_NE(buffer, nullptr);
            std::lock_guard<std::mutex> lock(mutex);
            buffer[0] = uint8_t(i);
            lastStamped = i;
            stamped.notify_all();
            // Still under the mutex, so Submit must return without waiting for the callback, which
            // starts by taking the same mutex.
            queue.Submit(buffer, i);
        }
        std::string error;
        EXPECT_TRUE(queue.Finish(error)) << error;
        EXPECT_EQ(queue.Written(), kFrames);
    }
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(faults.empty()) << faults.front();
}

TEST(CaptureOutputs, NeverInsideTheDataFolderOrOverAFileWithoutForce) {
    TempDir dir;
    fs::path data = fs::path(dir.path) / "data", elsewhere = fs::path(dir.path) / "elsewhere";
    fs::create_directories(data);
    fs::create_directories(elsewhere / "full");
    // Each unnamed stream is closed at the end of its statement, so the files are complete before
    // the checks look at them.
    std::ofstream(data / "valdrin.mp3") << "music";
    std::ofstream(elsewhere / "picture.bmp") << "picture";
    std::ofstream(elsewhere / "old.mp4") << "old";
    std::ofstream(elsewhere / "full" / "frame_000000.png") << "png";
    // The demo's file is then really elsewhere/picture.bmp. An output to that path lies outside
    // the data folder and must still be refused.
    fs::create_symlink(elsewhere / "picture.bmp", data / "asztan.bmp");  // data folders of links
    fs::create_directories(elsewhere / "empty");
    // Links whose targets lie inside the data folder and are missing (as a new file would be).
    fs::create_symlink(data / "wire1.ase", elsewhere / "dangling.mp4");
    // A relative link counts from the folder that holds it, not from the working directory:
    // elsewhere/../data/rel.mp4 lies in the data folder.
    fs::create_symlink("../data/rel.mp4", elsewhere / "relative.mp4");
    // Stands for a folder in the middle of an output path, so the check has to follow links in
    // parent folders as well as in the last name.
    fs::create_symlink(data / "sub", elsewhere / "gone");
    // Two steps lead into the data folder: chain.mp4 to hop.mp4, then to data/x.mkv. Following one
    // link only would end in elsewhere and let the output through.
    fs::create_symlink(elsewhere / "hop.mp4", elsewhere / "chain.mp4");  // a link to a dangling link
    fs::create_symlink(data / "x.mkv", elsewhere / "hop.mp4");
    fs::create_symlink(data / "frames", elsewhere / "frames-link");
    std::string d = dir.path;
    // The refusals about the data folder are tried with force set, showing that force does not
    // lift them. It lifts only those for an existing file and a folder that is not empty, so these
    // appear both with and without it.
    struct Case {
        std::string frames, video;
        bool force;
        const char* reason;  // nullptr: allowed
    } cases[] = {
        {"", d + "/data/valdrin.mp3", true, "would overwrite the demo's file"},
        {"", d + "/elsewhere/picture.bmp", true, "would overwrite the demo's file"},  // through the link
        {"", d + "/data/new.mp4", true, "inside the data folder"},
        {"", d + "/elsewhere/../data/x/new.mp4", true, "inside the data folder"},
        {"", d + "/elsewhere/old.mp4", false, "exists: give --force (or -y)"},
        {"", d + "/elsewhere/old.mp4", true, nullptr},
        {"", d + "/elsewhere/full", true, "it is a folder"},
        {"", d + "/elsewhere/new.mp4", false, nullptr},
        {d + "/data", "", true, "lies inside the data folder"},
        {d + "/data/frames", "", true, "lies inside the data folder"},
        {d + "/elsewhere/full", "", false, "is not empty: give --force (or -y)"},
        {d + "/elsewhere/full", "", true, nullptr},
        {d + "/elsewhere/old.mp4", "", true, "is a file, not a folder"},
        {d + "/elsewhere/empty", "", false, nullptr},
        {d + "/elsewhere/new", d + "/elsewhere/new.mp4", false, nullptr},
        {"", d + "/elsewhere/dangling.mp4", true, "inside the data folder"},
        {"", d + "/elsewhere/relative.mp4", true, "inside the data folder"},
        {"", d + "/elsewhere/gone/new.mp4", true, "inside the data folder"},
        {"", d + "/elsewhere/chain.mp4", true, "inside the data folder"},
        {d + "/elsewhere/frames-link", "", true, "lies inside the data folder"},
        {d + "/elsewhere/gone/frames", "", true, "lies inside the data folder"},
    };
    for (const Case& c : cases) {
        std::string error;
        bool ok = CheckCaptureOutputs(data, c.frames, c.video, c.force, error);
        if (c.reason) {
            EXPECT_FALSE(ok) << c.frames << " " << c.video;
            EXPECT_NE(error.find(c.reason), std::string::npos) << "got: " << error;
        } else {
            EXPECT_TRUE(ok) << c.frames << " " << c.video << ": " << error;
        }
    }
}

std::string FileText(const std::string& path) {
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Outputs take their names only when complete: of two to one new name the first gets it and the
// second is refused and kept; a replacing one replaces a link at the name, not its target; an
// unplaced one leaves nothing.
TEST(CaptureOutputs, StagedFilesTakeANameAtomicallyAndNeverWriteThroughALink) {
    TempDir dir;
    std::string target = dir.path + "/video.mp4", error;
    // Both are staged before either is placed, as two captures running at once would do. Each
    // needs its own temporary file, and the target must not appear until one is placed.
    StagedFile first, second;
    ASSERT_TRUE(first.Create(target, error)) << error;
    ASSERT_TRUE(second.Create(target, error)) << error;
    EXPECT_NE(first.Temporary(), second.Temporary());
    EXPECT_FALSE(fs::exists(target));
    std::ofstream(first.Temporary()) << "first";
    std::ofstream(second.Temporary()) << "second";
    // The name is copied before placing, to check that the refused output stays on disk and that
    // the message tells where it is.
    std::string kept = second.Temporary();
    ASSERT_TRUE(first.Place(false, error)) << error;
    EXPECT_FALSE(second.Place(false, error));
    EXPECT_NE(error.find("was made by another program while this capture ran"), std::string::npos) << error;
    EXPECT_NE(error.find(kept), std::string::npos) << error;
    EXPECT_EQ(FileText(target), "first");
    EXPECT_EQ(FileText(kept), "second");
    // Looks at the read bit for others, which a file created for its owner alone would lack. The
    // expectation depends on the umask the test runs under.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::others_read, fs::perms::others_read)
        << "the permissions of a new file (umask 022)";

    std::string elsewhere = dir.path + "/elsewhere.txt", linked = dir.path + "/linked.mp4";
    std::ofstream(elsewhere) << "a user's file";
    fs::create_symlink(elsewhere, linked);
    {
        // The inner scope ends before the checks, so they also show that destroying a placed
        // object leaves the finished file alone.
        StagedFile replacing;
        ASSERT_TRUE(replacing.Create(linked, error)) << error;
        std::ofstream(replacing.Temporary()) << "video";
        ASSERT_TRUE(replacing.Place(true, error)) << error;
    }
    EXPECT_FALSE(fs::is_symlink(linked));
    EXPECT_EQ(FileText(linked), "video");
    EXPECT_EQ(FileText(elsewhere), "a user's file");

    std::string dropped;
    {
        StagedFile unplaced;
        ASSERT_TRUE(unplaced.Create(dir.path + "/never.mp4", error)) << error;
        // Copied out because the object is destroyed at the end of the scope, and with it the
        // temporary file should go.
        dropped = unplaced.Temporary();
    }
    EXPECT_FALSE(fs::exists(dropped));
    EXPECT_FALSE(fs::exists(dir.path + "/never.mp4"));
}

TEST(CaptureData, AFileOrAMissingFolderIsSaidForWhatItIsAndTheCaseMayDiffer) {
    TempDir dir;
    std::ofstream(dir.path + "/music.mp3") << "x";
    DataFolder folder;
    std::string error;
    EXPECT_FALSE(folder.Find(dir.path + "/music.mp3", error));
    EXPECT_NE(error.find("is a file, not a folder"), std::string::npos) << error;
    EXPECT_FALSE(folder.Find(dir.path + "/missing", error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    EXPECT_TRUE(folder.Find(dir.path, error)) << error;
    // A folder in another letter case is the one meant, as the program finds it.
    fs::create_directories(fs::path(dir.path) / "DATA");
    DataFolder upper;
    EXPECT_TRUE(upper.Find(dir.path + "/data", error)) << error;
    // Path() gives the name as it is on disk, DATA, and not the spelling asked for.
    EXPECT_EQ(upper.Path(), fs::path(dir.path) / "DATA");
}

TEST(CaptureVideo, EncoderChoicesReachFfmpeg) {
    // Looks for the words as one unbroken run, so an option is found only with its own value right
    // behind it. A run of one word asks whether it occurs at all.
    auto has = [](const std::vector<std::string>& args, std::vector<std::string> run) {
        return std::search(args.begin(), args.end(), run.begin(), run.end()) != args.end();
    };
    EncoderSettings archive;
    archive.crf = 12;
    archive.preset = "slow";
    std::vector<std::string> a = VideoEncoder::Arguments("x.mp4", 640, 480, 60, 44100, true, archive);
    EXPECT_TRUE(has(a, {"-c:v", "libx264", "-preset", "slow", "-crf", "12", "-pix_fmt", "yuv420p"}));
    EXPECT_TRUE(has(a, {"-c:a", "aac"}));
    EXPECT_TRUE(has(a, {"-f", "mp4", "x.mp4"}));
    EXPECT_FALSE(has(a, {"-x264-params", "stitchable=1"}));
    EncoderSettings exact;
    exact.lossless = true;
    // Without loss, the container decides the codecs: ffv1 and flac for .mkv, libx264rgb with -qp
    // 0 and alac for .mp4. Encoding in RGB avoids the colour detail that yuv420p gives up.
    a = VideoEncoder::Arguments("x.mkv", 640, 480, 60, 44100, true, exact);
    EXPECT_TRUE(has(a, {"-c:v", "ffv1"}));
    EXPECT_TRUE(has(a, {"-c:a", "flac"}));
    EXPECT_TRUE(has(a, {"-f", "matroska", "x.mkv"}));
    a = VideoEncoder::Arguments("x.mp4", 640, 480, 60, 44100, true, exact);
    EXPECT_TRUE(has(a, {"-c:v", "libx264rgb"}));
    EXPECT_TRUE(has(a, {"-qp", "0"}));
    EXPECT_TRUE(has(a, {"-c:a", "alac"}));
    EncoderSettings piece;
    // Pieces are encoded by separate processes and joined afterwards. The stitchable setting keeps
    // x264 from fitting its headers to the content of one piece, so the streams can be put
    // together.
    piece.joinable = true;
    a = VideoEncoder::Arguments("p.mp4", 640, 480, 60, 0, false, piece);
    EXPECT_TRUE(has(a, {"-x264-params", "stitchable=1"}));
    EXPECT_FALSE(has(a, {"-c:a", "aac"}));
    // A size of 0x0 asks for sound alone: it comes in on standard input and no video codec is
    // named.
    a = VideoEncoder::Arguments("s.m4a", 0, 0, 60, 44100, true, EncoderSettings{});
    EXPECT_TRUE(has(a, {"-i", "pipe:0"}));
    EXPECT_FALSE(has(a, {"-c:v", "libx264"}));
    EXPECT_FALSE(has(a, {"-threads"})) << "the encoder's own thread count by default";
    EncoderSettings threaded;
    threaded.threads = 2;
    a = VideoEncoder::Arguments("p.mp4", 640, 480, 60, 0, false, threaded);
    EXPECT_TRUE(has(a, {"-threads", "2"}));
    threaded.lossless = true;
    a = VideoEncoder::Arguments("p.mkv", 640, 480, 60, 0, false, threaded);
    EXPECT_TRUE(has(a, {"-threads", "2"}));
}

// A stand-in for ffmpeg on PATH, running script.
class FakeFfmpeg {
public:
    // Its folder goes to the front of PATH, so a search for ffmpeg finds the script before an
    // installed one. Create it before starting threads or the encoder, since the environment
    // belongs to the whole process.
    explicit FakeFfmpeg(const std::string& script) {
        std::string file = dir.path + "/ffmpeg";
        std::ofstream(file) << "#!/bin/sh\n" << script << "\n";
        ::chmod(file.c_str(), 0755);
        const char* path = std::getenv("PATH");
        // Copied, because the setenv below may make the pointer from getenv invalid.
        saved = path ? path : "";
        ::setenv("PATH", (dir.path + ":" + saved).c_str(), 1);
    }
    // PATH is put back before the members are destroyed, so it no longer names the folder when dir
    // goes.
    ~FakeFfmpeg() { ::setenv("PATH", saved.c_str(), 1); }
    TempDir dir;

private:
    std::string saved;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A folder that cannot be read counts as not empty, so a vanished folder does not pass for a
// cleaned one.
bool IsEmptyFolder(const std::string& dir) {
    std::error_code ec;
    return fs::is_empty(dir, ec) && !ec;
}

TEST(CaptureVideo, AStuckFfmpegIsGivenUpOnKilledAndItsFileRemoved) {
    // exec puts sleep in place of the shell, so killing the process ends the sleep too and leaves
    // no child behind.
    FakeFfmpeg fake("exec sleep 60");  // takes nothing, uses no processor time
    TempDir out;
    std::string video = out.path + "/stuck.mp4";
    VideoEncoder encoder;
    encoder.SetStallLimits(1.0, 0.2);
    std::string error;
    ASSERT_TRUE(encoder.Start(video, 640, 480, 30, AudioSource{}, error)) << error;
    // A frame is 640 * 480 * 4 = 1228800 bytes, far more than a pipe holds by default, so writing
    // has to wait for a reader that takes nothing.
    std::vector<uint8_t> frame(640 * 480 * 4, 0);
    auto start = std::chrono::steady_clock::now();
    bool failed = false;
    for (int i = 0; i < 100 && !failed; ++i) failed = !encoder.WriteFrame(frame.data(), error);
    EXPECT_TRUE(failed);
    // Well under the 60 seconds of the sleep, so the encoder must have given up by itself and not
    // been released by the script's end.
    EXPECT_LT(SecondsSince(start), 10.0);
    EXPECT_NE(error.find("took no data and did no work"), std::string::npos) << error;
    EXPECT_FALSE(encoder.Finish(error));
    EXPECT_NE(error.find("; no video was written to " + video), std::string::npos) << error;
    EXPECT_TRUE(IsEmptyFolder(out.path)) << "the unfinished file was removed";
    EXPECT_LT(SecondsSince(start), 10.0);
}

TEST(CaptureVideo, AStopRequestEndsAWriteThatWaitsOnFfmpeg) {
    FakeFfmpeg fake("exec sleep 60");
    TempDir out;
    VideoEncoder encoder;  // default limits: twenty seconds before a stall counts
    std::string error;
    ASSERT_TRUE(encoder.Start(out.path + "/stopped.mp4", 640, 480, 30, AudioSource{}, error)) << error;
    // The request is shared by the whole process. It is cleared before the thread starts, as
    // clearing later could wipe out the request under test, and again at the end so that later
    // tests do not begin stopped.
    ClearStopRequest();
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        RequestStop();
    });
    std::vector<uint8_t> frame(640 * 480 * 4, 0);
    auto start = std::chrono::steady_clock::now();
    bool failed = false;
    for (int i = 0; i < 100 && !failed; ++i) failed = !encoder.WriteFrame(frame.data(), error);
    // Joined before the checks and on every way out of the loop: destroying a thread that is still
    // joinable would end the program.
    stopper.join();
    EXPECT_TRUE(failed);
    EXPECT_NE(error.find("stopped while ffmpeg took no data"), std::string::npos) << error;
    EXPECT_FALSE(encoder.Finish(error));
    EXPECT_NE(error.find("no video was written"), std::string::npos) << error;
    EXPECT_TRUE(IsEmptyFolder(out.path));
    // Below the default stall limit, which shows that the stop request ended the write and not the
    // limit.
    EXPECT_LT(SecondsSince(start), 8.0);
    ClearStopRequest();
}

TEST(CaptureVideo, AKilledFfmpegLeavesNoFile) {
    // Reads 100000 bytes, writes a partial file to its last argument and kills itself. The eval
    // turns the number of arguments into that argument's value, so the script relies on the output
    // file coming last on ffmpeg's command line.
    FakeFfmpeg fake("head -c 100000 >/dev/null; echo partial > \"$(eval echo \\${$#})\"; kill -KILL $$");
    TempDir out;
    std::string video = out.path + "/killed.mp4";
    VideoEncoder encoder;
    std::string error;
    ASSERT_TRUE(encoder.Start(video, 64, 48, 30, AudioSource{}, error)) << error;
    std::vector<uint8_t> frame(64 * 48 * 4, 0);
    // A frame is 64 * 48 * 4 = 12288 bytes, so the script has its fill during the ninth. The pipe
    // may take some more before a write fails; 2000 frames are far beyond both. The write must
    // report failure, as a SIGPIPE left to its default would end the test program.
    for (int i = 0; i < 2000 && encoder.WriteFrame(frame.data(), error); ++i) {
    }
    EXPECT_FALSE(encoder.Finish(error));
    EXPECT_NE(error.find("ffmpeg was killed by signal 9"), std::string::npos) << error;
    EXPECT_NE(error.find("; no video was written to " + video), std::string::npos) << error;
    EXPECT_TRUE(IsEmptyFolder(out.path)) << "the unfinished file was removed";
}

// A split capture whose first piece stops itself (as SIGSTOP would) after five frames while the
// other completes: the capture gives the stopped piece up as it gives up a stalled ffmpeg, ends it
// and fails with a reason, instead of waiting for ever. Run in a child process so that a capture
// that waits is ended by the test.
TEST(CaptureSplit, AStoppedPieceIsGivenUpAndEnded) {
    TempDir dir;
    std::string pids = dir.path + "/pids", piece = dir.path + "/piece", report = dir.path + "/stderr.txt";
    // Plays a piece: it takes FIRST:COUNT:FD from --segment, appends its process number to the
    // shared list and reports frames done on descriptor 3. The piece starting at 0 reports 5 and
    // stops itself; the others report their whole count and end well. The exit after the stop is
    // reached only if something continues the process.
    std::ofstream(piece) << "#!/bin/sh\n"
                            "while [ $# -gt 0 ]; do [ \"$1\" = --segment ] && segment=$2; shift; done\n"
                            "first=${segment%%:*}; rest=${segment#*:}; count=${rest%%:*}\n"
                            "echo $$ >> "
                         << ShellQuote(pids)
                         << "\n"
                            "if [ \"$first\" = 0 ]; then echo 5 >&3; kill -STOP $$; exit 1; fi\n"
                            "echo $count >&3\n";
    ::chmod(piece.c_str(), 0755);
    fs::create_directories(dir.path + "/data");
    CaptureOptions options;
    std::string error;
    std::string frames = dir.path + "/frames", data = dir.path + "/data";
    ASSERT_TRUE(Parse({"--frames", frames.c_str(), "--data", data.c_str(), "--fps", "10", "--from", "0", "--to", "4"},
                      options, error))
        << error;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, so it does not return into the test, remove the folder the
    // parent still uses or flush output buffers copied by the fork. Its standard error goes to a
    // file that the parent reads at the end.
    if (pid == 0) {
        int fd = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        SetPieceProgram(piece);
        SetPieceStallLimit(1.0);
        CapturePlan plan;
        plan.jobs = 2;
        plan.pieces = CapturePieces(options, 2);
        ::_exit(RunSegments(options, plan));
    }
    int status = 0;
    pid_t waited = 0;
    // Polls up to 600 times, 50 ms apart, thus about 30 seconds. waitpid gives 0 while the child
    // runs, so waited is still 0 if the time runs out.
    for (int i = 0; i < 600 && (waited = ::waitpid(pid, &status, WNOHANG)) == 0; ++i) ::usleep(50000);
    if (waited == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    // Cleaning up comes before the ASSERT checks, which leave the test at once and would let
    // stopped processes stay behind.
    std::ifstream listed(pids);
    bool stoppedLeft = false;
    for (long piecePid = 0; listed >> piecePid;) {
        // The state letter follows the program name in parentheses, and T means stopped. For a
        // piece that has ended and been reaped the file is missing, the line stays empty and
        // nothing is found.
        std::ifstream stat("/proc/" + std::to_string(piecePid) + "/stat");
        std::string line;
        std::getline(stat, line);
        if (line.find(") T ") != std::string::npos) {
            // SIGKILL also ends a stopped process, while a signal such as SIGTERM would stay
            // pending until it is continued.
            stoppedLeft = true;
            ::kill(pid_t(piecePid), SIGKILL);
        }
    }
    ASSERT_NE(waited, 0) << "the capture waited for the stopped piece";
    EXPECT_FALSE(stoppedLeft) << "the stopped piece was left behind";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::vector<uint8_t> bytes = ReadFileBytes(report);
    std::string text(bytes.begin(), bytes.end());
    // 4 seconds at 10 frames a second are 40 frames, split into two pieces of 20, so the stopped
    // one has frames 0 to 19. The 1 second is the limit set in the child.
    EXPECT_NE(text.find("the piece of frames 0 to 19 did no work for 1 seconds (stalled or stopped)"),
              std::string::npos)
        << text;
}

}  // namespace
