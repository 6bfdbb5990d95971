// The trace file that both programs append to, written from many handles at
// once, as the agent's and the animation's processes and threads do.
#include <gtest/gtest.h>

#include <cstdarg>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TraceFile.h"

namespace {

constexpr char kTraceFileVariable[] = "KESTREL_TRACE_FILE_TEST";

void WriteLine(const Kestrel::CTraceFile& file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    file.WriteV(format, args);
    va_end(args);
}

TEST(TraceFile, LinesWrittenAtOnceFromManyHandlesAreAllKeptWhole) {
    char szFolder[MAX_PATH] = {};
    ASSERT_NE(::GetTempPathA(MAX_PATH, szFolder), 0U);
    const std::string path = std::string(szFolder) + "KestrelTraceFileTest." + std::to_string(::GetCurrentProcessId());
    ::DeleteFileA(path.c_str());
    ASSERT_TRUE(::SetEnvironmentVariableA(kTraceFileVariable, path.c_str()));

    // Each line opens a handle of its own, so every writer appends through
    // its own handle, as separate processes do.
    constexpr int kWriters = 8;
    constexpr int kLines = 500;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([w] {
            const Kestrel::CTraceFile file(kTraceFileVariable);
            for (int i = 0; i < kLines; ++i) WriteLine(file, "writer %d line %d", w, i);
        });
    }
    for (std::thread& writer : writers) writer.join();
    ::SetEnvironmentVariableA(kTraceFileVariable, nullptr);

    std::set<std::string> missing;
    const std::string prefix = std::to_string(::GetCurrentProcessId()) + " ";
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kLines; ++i) missing.insert(prefix + "writer " + std::to_string(w) + " line " + std::to_string(i));
    }
    std::vector<std::string> unexpected;
    {
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);) {
            if (missing.erase(line) == 0) unexpected.push_back(line);
        }
    }
    ::DeleteFileA(path.c_str());
    EXPECT_TRUE(missing.empty()) << missing.size() << " lines lost, the first: " << *missing.begin();
    EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " lines not written as such, the first: " << unexpected[0];
}

}  // namespace
