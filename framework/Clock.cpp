/*
 * The current-time and sleep functions are kept in atomics. ClockNow and ClockSleep call whichever
 * function is stored, and each setter swaps in a replacement and returns the old one so that a
 * test can restore it.
 */
#include "framework/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

int64_t SystemNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}

void SystemSleep(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Read by worker threads while a test may replace them.
std::atomic<ClockNowFunction> g_now{&SystemNow};
std::atomic<ClockSleepFunction> g_sleep{&SystemSleep};

}  // namespace

int64_t ClockNow()
{
    return g_now.load()();
}

void ClockSleep(unsigned milliseconds)
{
    g_sleep.load()(milliseconds);
}

ClockNowFunction SetClockNow(ClockNowFunction now)
{
    // A null argument stores the system function, so the stored pointer never becomes null.
    return g_now.exchange(now ? now : &SystemNow);
}

ClockSleepFunction SetClockSleep(ClockSleepFunction sleep)
{
    return g_sleep.exchange(sleep ? sleep : &SystemSleep);
}
