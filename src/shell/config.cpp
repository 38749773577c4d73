// The settings record and its defaults (file and command-line handling follow).
#include "shell/config.h"

#include <cstring>

// Holds the program-wide settings record and the captions and texts for help and information.
TConfig GBL_Config;

const char *const CONFIG_HelpCaption = "Ombrine Help - by Zelvaron";
const char *const CONFIG_HelpText = "";
const char *const CONFIG_InfoCaption = "Zelvaron";
const char *const CONFIG_InfoText = "";

bool CONFIG_Load()
{
    // Wipes every field, so the Music text becomes empty and values set earlier are lost.
    std::memset(&GBL_Config, 0, sizeof GBL_Config);
    return true;
}

void CONFIG_Save() {}

int SYS_ParseCommandLine(int count, char **args)
{
    return 1;
}

void SYS_ScanBoxSwitch(int count, char **args) {}
void SYS_ShowHelp() {}
void SYS_ShowInfo() {}
