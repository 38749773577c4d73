// The command-line parser and the argument array on any arguments (the input split at line feeds):
// no crash or overrun, and every text field stays terminated inside its 256 bytes.
#include "base/config.h"
#include "base/global.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::string> words(1, "intro");
    std::string word;
    for (std::size_t i = 0; i < size && words.size() < 200; i++) {
        if (data[i] == '\n') {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());

    std::memset(&GBL_Config, 0, sizeof GBL_Config);
    SYS_ScanBoxSwitch(static_cast<int>(argv.size()), argv.data());
    int result = SYS_ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    if (result != 0 && result != 1 && result != 2)
        std::abort();
    for (const char *text : {GBL_Config.Music, GBL_Config.Capture})
        if (strnlen(text, CONFIG_TextSize) >= static_cast<std::size_t>(CONFIG_TextSize))
            std::abort();

    if (SYS_BuildArgs(static_cast<int>(argv.size()), argv.data())) {
        if (GBL_ArgCount < 1 || GBL_ArgCount > GBL_MaxArgs)
            std::abort();
        SYS_ParseCommandLine(GBL_ArgCount, GBL_Args);
        SYS_FreeArgs();
    }
    return 0;
}
