// Times one run of a benchmark body in a child process, so that each run's
// peak memory is its own: the growth of the resident high-water mark over
// the resident size at the start (which already holds the input).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

struct BenchRun {
    double seconds;
    long peakKilobytes;
    size_t records;  // what the body reports it produced
    int ok;          // the body's own check
};

inline long StatusKilobytes(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long kb = 0;
    size_t len = std::strlen(field);
    while (std::fgets(line, sizeof(line), f)) {
        if (std::strncmp(line, field, len) == 0)
            kb = std::atol(line + len + 1);
    }
    std::fclose(f);
    return kb;
}

// body returns the number of records it produced and sets *ok; whatever it
// allocates dies with the child.
inline BenchRun MeasureInChild(const std::function<size_t(int* ok)>& body)
{
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        long before = StatusKilobytes("VmRSS");
        auto t0 = std::chrono::steady_clock::now();
        int ok = 1;
        size_t records = body(&ok);
        auto t1 = std::chrono::steady_clock::now();
        BenchRun r{std::chrono::duration<double>(t1 - t0).count(), StatusKilobytes("VmHWM") - before, records, ok};
        if (write(fds[1], &r, sizeof(r)) != sizeof(r))
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    BenchRun r{};
    if (read(fds[0], &r, sizeof(r)) != sizeof(r))
        std::fprintf(stderr, "benchmark child failed\n");
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return r;
}

inline BenchRun BestOf(int runs, const std::function<size_t(int* ok)>& body)
{
    BenchRun best = MeasureInChild(body);
    for (int i = 1; i < runs; ++i) {
        BenchRun r = MeasureInChild(body);
        if (r.seconds < best.seconds)
            best = r;
    }
    return best;
}
