// The window-free parts that differ by operating system, on POSIX systems: the clock and
// the console writer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform.h"
#include "shared.h"

// The seed and the schedule read milliseconds since the system started, so each run of the
// program seeds its noise differently.
TEST(Clock, CountsMillisecondsSinceTheSystemStarted) {
    double uptime = 0;
    std::FILE* file = std::fopen("/proc/uptime", "r");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fscanf(file, "%lf", &uptime), 1);
    std::fclose(file);
    auto expected = static_cast<std::uint32_t>(static_cast<std::uint64_t>(uptime * 1000));
    auto difference = static_cast<std::int32_t>(static_cast<std::uint32_t>(ClockMillis()) - expected);
    EXPECT_LT(std::abs(difference), 2000);

    auto before = static_cast<std::uint32_t>(ClockMillis());
    usleep(50000);
    auto elapsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(ClockMillis()) - before);
    EXPECT_GE(elapsed, 50);
    EXPECT_LT(elapsed, 1000);
}

class Console : public ::testing::Test {
protected:
    static void WriteTo(int descriptor, std::string_view text) {
        dup2(descriptor, STDOUT_FILENO);
        PrepareConsole();
        WriteLine(text);
        std::exit(0);
    }
};

TEST_F(Console, LinesEndInCarriageReturnLineFeed) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string longLine(1000, 'x');
    pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], STDOUT_FILENO);
        WriteLine("Cycles: 1");
        WriteLine("");
        WriteLine(longLine);
        std::_Exit(0);
    }
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(out, "Cycles: 1\r\n\r\n" + longLine + "\r\n");
}

TEST_F(Console, RefusedWriteEndsWithStatusMinusOneAndTheMessage) {
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EXIT(WriteTo(full, "Cycles: 1"), ::testing::ExitedWithCode(255), "^Error writing to stream$");

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);  // nobody will ever read
    EXPECT_EXIT(WriteTo(fds[1], "Cycles: 1"), ::testing::ExitedWithCode(255), "^Error writing to stream$");
}

// Standard output closed at start: the next file opened must not take its place, and a
// write to it is still refused.
TEST_F(Console, StreamClosedAtStartStaysRefusedAndKeepsItsNumber) {
    auto closedThenOpened = [] {
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        PrepareConsole();
        if (open("/dev/null", O_RDONLY) <= STDERR_FILENO) std::_Exit(3);
        WriteLine("Cycles: 1");
        std::_Exit(0);
    };
    EXPECT_EXIT(closedThenOpened(), ::testing::ExitedWithCode(255), "^Error writing to stream$");
}

// A non-blocking pipe with a slow reader: every byte arrives, in order, and nothing is refused.
TEST_F(Console, FullNonBlockingPipeIsWaitedOn) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_GE(fcntl(fds[0], F_SETPIPE_SZ, 4096), 0);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    std::string expected;
    for (int i = 0; i < 200; ++i) expected += std::string(100, static_cast<char>('a' + i % 26)) + "\r\n";
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        PrepareConsole();
        for (int i = 0; i < 200; ++i) WriteLine(std::string(100, static_cast<char>('a' + i % 26)));
        std::_Exit(0);
    }
    close(fds[1]);
    usleep(200000);  // the child fills the pipe and has to wait
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0; usleep(1000)) out.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(out, expected);
}

// A saved file is the user's, with the mode their umask gives; a name that cannot be taken
// leaves nothing behind, the temporary file included.
TEST(Files, SavedFilesTakeTheUmasksModeAndFailuresLeaveNothing) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("noiselife-files-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directory(folder);
    std::string path, why;
    const mode_t was = umask(022);
    for (auto [mask, mode] : {std::pair{mode_t{022}, mode_t{0644}}, {mode_t{077}, mode_t{0600}}, {mode_t{002}, mode_t{0664}}}) {
        umask(mask);
        ASSERT_TRUE(SystemFiles().WriteNew(folder.string(), "saved", ".rle", "x = 1, y = 1\no!\n", path, why)) << why;
        struct stat status;
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, mode) << "under umask 0" << std::oct << mask;
        fs::remove(path);
    }
    umask(was);
    EXPECT_FALSE(SystemFiles().WriteNew(folder.string(), std::string(300, 'n'), ".rle", "o!", path, why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(fs::is_empty(folder)) << "a file was left behind";
    fs::remove_all(folder);
}

// A save cut off by a signal while its bytes are being written leaves nothing in the folder:
// the file has no name until it is whole. The signal is the one a file size limit sends,
// which comes in the middle of the write every time.
TEST(Files, ASaveEndedBySignalLeavesNothingBehind) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("noiselife-cut-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directory(folder);
    pid_t child = fork();
    if (child == 0) {
        rlimit noCore{}, limit{};
        limit.rlim_cur = limit.rlim_max = 1 << 20;
        setrlimit(RLIMIT_CORE, &noCore);
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string path, why;
        SystemFiles().WriteNew(folder.string(), "cut", ".rle", std::string(std::size_t{4} << 20, 'o'), path, why);
        std::_Exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    std::string left;
    for (const auto& entry : fs::directory_iterator(folder)) left += entry.path().filename().string() + " ";
    EXPECT_EQ(left, "") << "left behind";
    fs::remove_all(folder);
}
