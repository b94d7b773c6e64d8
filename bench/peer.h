// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs the curl command-line tool as the peer the download benchmarks are
// measured against, and other small things the benchmarks share.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace kadrix::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a program with its arguments, no shell, and waits for it; returns its
// exit status.
inline int runProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// curl fetching each address to /dev/null in one process, as a browser-less
// client would; returns the wall time taken.
inline double timeCurl(const std::vector<std::string>& urls)
{
    std::vector<std::string> args{"curl", "-s", "-A", "X", "--noproxy", "*"};
    for (const auto& u : urls) {
        args.push_back("-o");
        args.push_back("/dev/null");
        args.push_back(u);
    }
    const auto start = Clock::now();
    if (runProgram(args) != 0)
        throw std::runtime_error("curl failed");
    return secondsSince(start);
}

// A /proc/self/status field in kB (VmHWM, VmRSS), or -1.
inline long statusKb(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

} // namespace kadrix::bench
