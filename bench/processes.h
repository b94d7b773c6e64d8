// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the benchmarks read of Kadrix's processes from /proc: the tree of
// this process and the engine's below it, the CPU time of each, and the
// memory each holds.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kadrix::bench {

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fields of /proc/PID/stat from the third (the state) on; none when the
// process has gone. The command name before them, in parentheses, may hold
// spaces and parentheses of its own: they start after the last ')'.
inline std::vector<std::string> statFields(long pid)
{
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream in(stat.substr(close + 1));
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// The parent's pid, or -1.
inline long parentOf(long pid)
{
    const std::vector<std::string> fields = statFields(pid);
    return fields.size() > 1 ? std::atol(fields[1].c_str()) : -1;
}

// Clock ticks of user and system time (fields 14 and 15), or 0.
inline long long cpuTicks(long pid)
{
    const std::vector<std::string> fields = statFields(pid);
    if (fields.size() < 13)
        return 0;
    return std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str());
}

// This process and every process below it: the engine's zygotes,
// renderers, GPU and utility processes.
inline std::set<long> processTree()
{
    std::map<long, long> parents;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") == std::string::npos)
            parents[std::stol(name)] = parentOf(std::stol(name));
    }
    std::set<long> below{static_cast<long>(::getpid())};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, ppid] : parents) {
            if (below.count(ppid) && below.insert(pid).second)
                grew = true;
        }
    }
    return below;
}

// User and system time of the whole tree, in clock ticks.
inline long long treeCpuTicks()
{
    long long ticks = 0;
    for (const long pid : processTree())
        ticks += cpuTicks(pid);
    return ticks;
}

// A process's memory in kB from /proc/PID/smaps_rollup. PSS counts the
// pages of shared libraries in part, by how many processes map them: other
// programs on the machine move it. The anonymous and shared-memory part is
// what the process itself has made, and where growth shows.
struct Memory {
    long pss = 0;
    long own = 0; // Pss_Anon + Pss_Shmem
};

inline std::optional<Memory> memoryOf(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    if (!in)
        return std::nullopt;
    Memory m;
    std::string key;
    long value = 0;
    bool any = false;
    while (in >> key) {
        if (key == "Pss:" || key == "Pss_Anon:" || key == "Pss_Shmem:") {
            in >> value;
            (key == "Pss:" ? m.pss : m.own) += value;
            any = true;
        }
        in.ignore(1 << 20, '\n');
    }
    if (!any)
        return std::nullopt;
    return m;
}

// A process's own memory in kB (Pss_Anon + Pss_Shmem), 0 when it has gone.
inline long ownKb(long pid)
{
    return memoryOf(pid).value_or(Memory{}).own;
}

// The own memory of the whole tree, in kB.
inline long treeOwnKb()
{
    long total = 0;
    for (const long pid : processTree())
        total += ownKb(pid);
    return total;
}

} // namespace kadrix::bench
