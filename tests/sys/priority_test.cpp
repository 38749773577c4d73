// Thread priorities mapped to nice values (refusals give the nearest allowed value, never a failure
// of the run) and the processor speed test on the virtual clock.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <thread>

#include "platform/clock.h"
#include "base/config.h"
#include "app/sys.h"

namespace {

int NiceOf(TThreadHandle thread)
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
}

// Each level on a fresh thread: the wished nice value, or (where Linux refuses) one nearer normal.
TEST(Priority, LevelsMapToNiceValues)
{
    constexpr int wish[6] = {10, 5, 0, -5, -10, -20};
    for (int level = 0; level < 8; ++level) {
        std::thread worker([level, &wish] {
            const TThreadHandle self = THREAD_Current();
            const int before = NiceOf(self);
            SYS_SetPriority(self, level);
            const int after = NiceOf(self);
            if (level > 5) {
                EXPECT_EQ(after, before) << "level " << level << " must change nothing";
                return;
            }
            char message[256];
            int applied = 0;
            EXPECT_TRUE(THREAD_SetPriority(self, level, &applied, message, sizeof message)) << message;
            EXPECT_EQ(applied, NiceOf(self));
            EXPECT_GE(applied, wish[level]) << "level " << level;
            if (applied != wish[level]) {
                EXPECT_NE(std::string(message).find("not allowed"), std::string::npos) << message;
            }
        });
        worker.join();
    }
    char message[256];
    int applied = 0;
    EXPECT_FALSE(THREAD_SetPriority(THREAD_Invalid, 2, &applied, message, sizeof message));
}

TEST(Priority, CpuSpeedOnTheVirtualClockIsItsNominalGigahertz)
{
    const TConfig saved = GBL_Config;
    CLOCK_UseVirtual(60);
    GBL_Config.Priority = 7;  // nothing to change
    const double start = CLOCK_GetTime();
    EXPECT_DOUBLE_EQ(SYS_TestCpuSpeed(), 1e6);  // 1 GHz = 1,000,000 cycles per millisecond
    EXPECT_DOUBLE_EQ(CLOCK_GetTime() - start, 2000.0);
    CLOCK_UseWall();
    GBL_Config = saved;
}

}  // namespace
