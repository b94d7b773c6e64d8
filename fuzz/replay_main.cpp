// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a libFuzzer harness over every file of the given folders (or files),
// for builds without libFuzzer: a crash or a failed check aborts the run.
#include "kadrix/regularfile.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Seeds are small; anything larger is not a seed someone meant to keep.
constexpr qsizetype maxInputBytes = 64 * 1024 * 1024;

int replayFile(const std::filesystem::path& path)
{
    const kadrix::Result<QByteArray, kadrix::FileError> bytes = kadrix::readRegularFile(path, maxInputBytes);
    if (!bytes) {
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), qUtf8Printable(bytes.error().text()));
        return 1;
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes->constData()),
                           std::size_t(bytes->size()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int inputs = 0;
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
                if (entry.is_regular_file()) {
                    failures += replayFile(entry.path());
                    ++inputs;
                }
            }
        } else {
            failures += replayFile(arg);
            ++inputs;
        }
    }
    std::printf("replayed %d inputs\n", inputs);
    if (inputs == 0) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
