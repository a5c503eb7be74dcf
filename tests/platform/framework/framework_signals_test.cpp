// The framework's signal flags in a process of several threads: a closing signal taken by any
// thread (the kernel picks one) is seen by the message loop's thread and cleared there without a
// data race (the ThreadSanitizer build of the test command checks the latter), and SIGXFSZ is
// ignored, so a write past a file size limit fails instead of ending the process.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/framework/framework_signals.h"

namespace {

TEST(FrameworkSignals, ACloseSignalTakenByAnotherThreadReachesTheLoopsThread) {
    InstallFrameworkSignals();
    ClearCloseSignal();
    for (int round = 0; round < 3; ++round) {
        std::atomic<bool> sent{false};
        std::thread other([&] {
            pthread_kill(pthread_self(), round == 1 ? SIGHUP : SIGTERM);  // its handler runs here
            sent = true;
        });
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!CloseSignalled() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        EXPECT_TRUE(CloseSignalled()) << round;
        ClearCloseSignal();
        EXPECT_FALSE(CloseSignalled());
        other.join();
        EXPECT_TRUE(sent);
    }
}

TEST(FrameworkSignals, AFileSizeLimitSignalIsIgnored) {
    InstallFrameworkSignals();
    struct sigaction action {};
    sigaction(SIGXFSZ, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_IGN);
}

}  // namespace
