// The window-free parts that differ by operating system, on Windows: the clock and the
// console writer.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform.h"
#include "shared.h"

// The seed and the schedule read milliseconds since the system started, so each run of the
// program seeds its noise differently.
TEST(Clock, CountsMillisecondsSinceTheSystemStarted) {
    auto expected = static_cast<std::uint32_t>(GetTickCount64());
    auto difference = static_cast<std::int32_t>(static_cast<std::uint32_t>(ClockMillis()) - expected);
    EXPECT_LT(std::abs(difference), 2000);

    auto before = static_cast<std::uint32_t>(ClockMillis());
    Sleep(50);
    auto elapsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(ClockMillis()) - before);
    EXPECT_GE(elapsed, 50);
    EXPECT_LT(elapsed, 1000);
}

struct Pipe {
    HANDLE read = nullptr, write = nullptr;
    Pipe() { CreatePipe(&read, &write, nullptr, 1 << 16); }
    ~Pipe() {
        if (read != nullptr) CloseHandle(read);
        if (write != nullptr) CloseHandle(write);
    }
};

TEST(Console, LinesEndInCarriageReturnLineFeedAndNothingElse) {
    Pipe pipe;
    ASSERT_NE(pipe.write, nullptr);
    HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, pipe.write);
    std::string longLine(1000, 'x');
    WriteLine("Cycles: 1");
    WriteLine("");
    WriteLine(longLine);
    SetStdHandle(STD_OUTPUT_HANDLE, saved);
    CloseHandle(pipe.write);
    pipe.write = nullptr;

    std::string out;
    char buffer[4096];
    DWORD count;
    while (ReadFile(pipe.read, buffer, sizeof buffer, &count, nullptr) && count > 0) out.append(buffer, count);
    EXPECT_EQ(out, "Cycles: 1\r\n\r\n" + longLine + "\r\n");
}

// A reader that went away, and a program started with no standard output at all.
TEST(Console, RefusedWriteEndsWithStatusMinusOneAndTheMessage) {
    auto writeTo = [](HANDLE output) {
        SetStdHandle(STD_OUTPUT_HANDLE, output);
        PrepareConsole();
        WriteLine("Cycles: 1");
        std::exit(0);
    };
    Pipe pipe;
    CloseHandle(pipe.read);  // nobody will ever read
    pipe.read = nullptr;
    EXPECT_EXIT(writeTo(pipe.write), ::testing::ExitedWithCode(-1), "^Error writing to stream$");
    EXPECT_EXIT(writeTo(nullptr), ::testing::ExitedWithCode(-1), "^Error writing to stream$");
}
