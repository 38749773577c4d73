// Unattended runs: the libraries see boxes switched off through OMBRINE_NOBOXES or the program's own
// switch -noboxes on its command line. The command line is the process's own, so each case runs this
// test program again as a child with the arguments and environment of the case.
#include "setup/dlg.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace {

// The child's half: checks DLG_BoxesOff against what the parent expects.
TEST(SetupBoxes, ChildSeesTheSwitch)
{
    const char *expect = std::getenv("OMBRINE_TEST_BOXES_OFF");
    if (!expect)
        GTEST_SKIP() << "run by SetupBoxes.SwitchOrEnvironmentTurnsBoxesOff";
    EXPECT_EQ(DLG_BoxesOff(), std::string(expect) == "1");
}

TEST(SetupBoxes, SwitchOrEnvironmentTurnsBoxesOff)
{
    struct TCase {
        const char *name, *noBoxesEnv, *extraArg;
        bool off;
    };
    const TCase cases[] = {
        {"NothingSet", "0", nullptr, false},
        {"EnvironmentOn", "1", nullptr, true},
        {"EnvironmentEmpty", "", nullptr, false},
        {"SwitchAnyCase", "0", "-NoBoxes", true},
        {"OtherSwitch", "0", "-noboxesx", false},
        {"SwitchAsValueOfNothingElse", "0", "noboxes", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> env = {std::string("OMBRINE_NOBOXES=") + c.noBoxesEnv,
                                        std::string("OMBRINE_TEST_BOXES_OFF=") + (c.off ? "1" : "0")};
        for (char **e = environ; *e; e++)
            if (std::string(*e).rfind("OMBRINE_NOBOXES=", 0) != 0 && std::string(*e).rfind("OMBRINE_TEST_", 0) != 0)
                env.emplace_back(*e);
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = "/proc/self/exe", filter = "--gtest_filter=SetupBoxes.ChildSeesTheSwitch";
        std::string extra = c.extraArg ? c.extraArg : "";
        std::vector<char *> argv = {self.data(), filter.data()};
        if (c.extraArg)
            argv.push_back(extra.data());
        argv.push_back(nullptr);
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

} // namespace
