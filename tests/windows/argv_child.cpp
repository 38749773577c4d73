// The child of the process tests: writes to the file named by its first argument how it received
// the others, as the C runtime split its command line and as CommandLineToArgvW splits it (one
// "crt LENGTH:TEXT" and one "w32 LENGTH:TEXT" line each, UTF-8), then what arrived on its standard
// input ("stdin LENGTH:TEXT"), and exits with 7.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

static std::string CHILD_Utf8(const wchar_t *wide)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? n : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    std::FILE *out = std::fopen(argv[1], "wb");
    if (!out)
        return 3;
    for (int i = 2; i < argc; i++)
        std::fprintf(out, "crt %zu:%s\n", std::string(argv[i]).size(), argv[i]);
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 2; wide && i < count; i++) {
        const std::string text = CHILD_Utf8(wide[i]);
        std::fprintf(out, "w32 %zu:%s\n", text.size(), text.c_str());
    }
    LocalFree(wide);
    std::string input;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        input.append(buffer, n);
    std::fprintf(out, "stdin %zu:%s\n", input.size(), input.c_str());
    return std::fclose(out) == 0 ? 7 : 4;
}
