// The stand-in setup library's state, as the tests see it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TStandinState {
    std::vector<std::string> drivers;
    std::vector<std::vector<std::string>> modes;
    std::int32_t initArgs[8];
    int initCalls = 0;
    std::uint8_t run = 1;
    std::int32_t driver = 0, width = 0, height = 0;
    std::uint8_t depth = 0, fullScreen = 0, looped = 0, sound = 0;
    std::int32_t soundFlags = 4, soundQuality = 44100, mmx = 0, priority = 3;
};
