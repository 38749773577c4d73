// Safe saves: the old file survives every failure (a full disk, a file-size limit, a kill between the
// write and the rename), permissions and links are kept, devices are written in place, and no
// temporary file is left after a failure the process lives through.
#include "base/savefile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A fresh folder of the running test (tests run in parallel in one working folder).
fs::path Folder()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path("savefile_") += info->name();
    fs::remove_all(dir);
    fs::create_directory(dir);
    return dir;
}

std::string Read(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const fs::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The names in `dir` besides `keep`.
int Others(const fs::path &dir, const std::string &keep)
{
    int n = 0;
    for (const auto &e : fs::directory_iterator(dir))
        n += e.path().filename() != keep;
    return n;
}

// Runs `body` in a child process whose stderr is a pipe (no file-size limit applies to it) read into
// `log`; returns how it ended: its exit status, or 128 + the signal.
int InChild(const std::function<int()> &body, std::string *log = nullptr)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        _exit(body());
    }
    close(pipeEnds[1]);
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        if (log)
            log->append(buffer, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace

TEST(SaveFile, ReplacesWholeAndKeepsModeAndLinks)
{
    const fs::path dir = Folder(), file = dir / "settings.cfg", link = dir / "link.cfg";
    ASSERT_TRUE(SAVEFILE_Save(file.c_str(), "first", 5));
    EXPECT_EQ(Read(file), "first");
    chmod(file.c_str(), 0604);
    fs::create_symlink("settings.cfg", link);

    TSaveFile *save = SAVEFILE_Open(link.c_str());
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(SAVEFILE_Write(save, "sec", 3));
    ASSERT_TRUE(SAVEFILE_Write(save, "ond", 3));
    EXPECT_EQ(Read(file), "first");  // nothing changes before the commit
    ASSERT_TRUE(SAVEFILE_Commit(save));
    EXPECT_EQ(Read(file), "second");
    EXPECT_TRUE(fs::is_symlink(link));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_EQ(Others(dir, "settings.cfg"), 1);  // the link only

    // Abandoned: the old file stays, the temporary goes.
    save = SAVEFILE_Open(file.c_str());
    ASSERT_TRUE(SAVEFILE_Write(save, "third", 5));
    SAVEFILE_Abandon(save);
    EXPECT_EQ(Read(file), "second");
    EXPECT_EQ(Others(dir, "settings.cfg"), 1);
    ASSERT_TRUE(SAVEFILE_Save(file.c_str(), "", 0));
    EXPECT_EQ(Read(file), "");
}

TEST(SaveFile, FailuresKeepTheOldFile)
{
    const fs::path dir = Folder(), file = dir / "archive.zdf";
    Write(file, "the old contents");
    // Past a file-size limit (writes fail with EFBIG once SIGXFSZ is ignored).
    std::string log;
    const int limited = InChild(
        [&] {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{8, 8};
            setrlimit(RLIMIT_FSIZE, &limit);
            return SAVEFILE_Save(file.c_str(), "new contents, longer than eight bytes", 37) ? 0 : 1;
        },
        &log);
    EXPECT_EQ(limited, 1);
    EXPECT_NE(log.find("File too large; the old file is kept"), std::string::npos) << log;
    EXPECT_EQ(Read(file), "the old contents");
    EXPECT_EQ(Others(dir, "archive.zdf"), 0);

    // Killed after every byte was written, before the rename: the old file is whole.
    const int killed = InChild([&] {
        TSaveFile *save = SAVEFILE_Open(file.c_str());
        if (!save || !SAVEFILE_Write(save, "new contents", 12))
            return 1;
        raise(SIGKILL);
        return 2;
    });
    EXPECT_EQ(killed, 128 + SIGKILL);
    EXPECT_EQ(Read(file), "the old contents");
    EXPECT_EQ(Others(dir, "archive.zdf"), 1);  // the hidden temporary of the killed process
    ASSERT_TRUE(SAVEFILE_Save(file.c_str(), "new contents", 12));
    EXPECT_EQ(Read(file), "new contents");

    // Places that can not take the file: a missing folder, a folder as the name, no name.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SAVEFILE_Save((dir / "missing" / "x.cfg").c_str(), "x", 1));
    EXPECT_FALSE(SAVEFILE_Save(dir.c_str(), "x", 1));
    EXPECT_FALSE(SAVEFILE_Save("", "x", 1));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("No such file or directory"), std::string::npos) << errors;
    EXPECT_NE(errors.find("it is a folder"), std::string::npos) << errors;
    EXPECT_TRUE(fs::is_directory(dir));
}

TEST(SaveFile, DevicesAreWrittenInPlace)
{
    EXPECT_TRUE(SAVEFILE_Save("/dev/null", "gone", 4));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SAVEFILE_Save("/dev/full", "full", 4));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Could not write /dev/full: No space left on device"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(SaveFile, LongNamesGetATemporaryThatFits)
{
    const fs::path dir = Folder(), file = dir / std::string(250, 'n');
    ASSERT_TRUE(SAVEFILE_Save(file.c_str(), "long", 4));
    EXPECT_EQ(Read(file), "long");
    EXPECT_EQ(Others(dir, file.filename().string()), 0);
}
