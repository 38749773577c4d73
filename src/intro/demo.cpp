// The program's show: the intro, drawn for a 640 x 480 frame.
#include "intro/demo.h"

#include "intro/intro.h"

const std::uint32_t DEMO_FrameWidth = INTRO_FrameWidth;
const std::uint32_t DEMO_FrameHeight = INTRO_FrameHeight;

void DEMO_Main(int, char **)
{
    INTRO_Run();
}
