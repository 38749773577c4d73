// The built intro with one data file missing or damaged, in a folder of its own holding a copy of
// the program, its libraries and its data (the program's own folder is where it looks beside the
// executable, and the working folder too). Every run must end with status 0 after a show of its
// full length with the file's loader naming the file in an error line and no memory left over;
// the small font ends the process at once with status 1, before anything is shown.
#include "e2e.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ostream>

namespace {

using namespace e2e;

enum TDamage {
    Removed,       // the loose file is gone
    Truncated,     // the first half of it is left
    BadStart,      // its first four bytes overwritten: no longer its format's signature
    Overwritten,   // 64 bytes of 0xFF a third of the way in (may be invisible to the loader)
    NotInArchive,  // read from an archive packed without it
};

struct TCase {
    const char *file;  // the intro's name for it
    TDamage damage;
    bool reported;     // the loader must log an error line naming it
};

constexpr TCase Cases[] = {
    {"data\\disco3D.z3d", Removed, true},      {"data\\Water.z3d", Removed, true},
    {"data\\oxo.z3d", Removed, true},          {"data\\logo.gif", Removed, true},
    {"font\\avant.gif", Removed, true},        {"font\\avant2.gif", Removed, true},
    {"data\\txt\\txt0.jpg", Removed, true},    {"data\\txt\\txt14.jpg", Removed, true},
    {"english.txt", Removed, true},            {"dovra3.it", Removed, true},

    {"data\\disco3D.z3d", Truncated, true},    {"data\\Water.z3d", Truncated, true},
    {"data\\oxo.z3d", Truncated, true},        {"data\\logo.gif", Truncated, true},
    {"font\\avant.gif", Truncated, true},      {"font\\avant2.gif", Truncated, true},
    {"data\\txt\\txt0.jpg", Truncated, true},  {"data\\txt\\txt14.jpg", Truncated, true},
    {"english.txt", Truncated, false},         // still text: fewer pages
    {"dovra3.it", Truncated, false},           // the module plays what is left

    {"data\\disco3D.z3d", BadStart, true},     {"data\\Water.z3d", BadStart, true},
    {"data\\oxo.z3d", BadStart, true},         {"data\\logo.gif", BadStart, true},
    {"font\\avant.gif", BadStart, true},       {"font\\avant2.gif", BadStart, true},
    {"data\\txt\\txt7.jpg", BadStart, true},   {"dovra3.it", BadStart, true},

    {"data\\disco3D.z3d", Overwritten, false}, {"data\\Water.z3d", Overwritten, false},
    {"data\\oxo.z3d", Overwritten, false},     {"data\\logo.gif", Overwritten, false},
    {"data\\txt\\txt3.jpg", Overwritten, false}, {"dovra3.it", Overwritten, false},

    {"data\\Water.z3d", NotInArchive, true},   {"data\\logo.gif", NotInArchive, true},
    {"font\\avant2.gif", NotInArchive, true},  {"data\\txt\\txt5.jpg", NotInArchive, true},
    {"english.txt", NotInArchive, true},
};

// Every file the intro reads besides the music, as the archive holds them.
constexpr const char *DataFiles[] = {
    "data/disco3D.z3d", "data/Water.z3d", "data/oxo.z3d", "data/logo.gif", "font/avant.gif", "font/avant2.gif",
    "data/txt/txt0.jpg", "data/txt/txt1.jpg", "data/txt/txt2.jpg", "data/txt/txt3.jpg", "data/txt/txt4.jpg",
    "data/txt/txt5.jpg", "data/txt/txt6.jpg", "data/txt/txt7.jpg", "data/txt/txt8.jpg", "data/txt/txt9.jpg",
    "data/txt/txt10.jpg", "data/txt/txt11.jpg", "data/txt/txt12.jpg", "data/txt/txt13.jpg", "data/txt/txt14.jpg",
    "english.txt",
};

// 2 frames a second: the logo, the disco, a page from 15.5 s, ESC at 18 s, the water scene and the
// first credit, a second ESC at 25 s of show time: 52 frames whatever the data.
constexpr const char *Args = "-width 640 -height 480 -logs -render show.y4m -fps 2 -keys 17.5:pgdn,20:esc,27:esc";
constexpr int ShowFrames = 52;

std::string Slashed(const char *name)
{
    std::string path = name;
    for (char &c : path)
        if (c == '\\')
            c = '/';
    return path;
}

void PrintTo(const TCase &c, std::ostream *out)
{
    static constexpr const char *damages[] = {"removed", "truncated", "bad start", "overwritten", "not in archive"};
    *out << c.file << " " << damages[c.damage];
}

std::string CaseName(const ::testing::TestParamInfo<TCase> &info)
{
    static constexpr const char *damages[] = {"Removed", "Truncated", "BadStart", "Overwritten", "NotInArchive"};
    std::string name = damages[info.param.damage];
    bool upper = true;
    for (const char *c = info.param.file; *c; c++) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += upper ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

class DamagedData : public ::testing::TestWithParam<TCase> {
protected:
    // The run folder: the program and its libraries, and the data loose (archive off) or packed.
    void Prepare(const TCase &c)
    {
        const fs::path run = OMBRINE_RUN_DIR, to = folder_.Path();
        for (const char *name : {"intro", "libextra.so", "libombrine.so", "dovra3.it"})
            fs::copy_file(run / name, to / name);
        if (c.damage == NotInArchive) {
            std::string files;
            for (const char *name : DataFiles)
                if (Slashed(c.file) != name)
                    files += std::string(" '") + name + "'";
            std::string output;
            ASSERT_EQ(e2e::Run(to, OMBRINE_BINARY_DIR "/bin/ombrine",
                               "zdf pack dovra3.zdf -C '" + run.string() + "'" + files, &output),
                      0)
                << output;
            WriteFile(to / "ombrine.cfg", "[config]\nZDFEnabled=1\nZDFFile=dovra3.zdf\n");
            return;
        }
        for (const char *name : DataFiles) {
            fs::create_directories((to / name).parent_path());
            fs::copy_file(run / name, to / name);
        }
        WriteFile(to / "ombrine.cfg", "[config]\nZDFEnabled=0\n");
        const fs::path target = to / Slashed(c.file);
        const std::string bytes = ReadFile(target);
        ASSERT_GT(bytes.size(), 200u) << target;
        std::string damaged = bytes;
        switch (c.damage) {
        case Removed:
            fs::remove(target);
            return;
        case Truncated:
            damaged.resize(bytes.size() / 2);
            break;
        case BadStart:
            damaged.replace(0, 4, "XXXX");
            break;
        case Overwritten:
            damaged.replace(bytes.size() / 3, 64, std::string(64, '\xFF'));
            break;
        case NotInArchive:
            break;
        }
        WriteFile(target, damaged);
    }
    TRunFolder folder_;
};

TEST_P(DamagedData, ShowGoesOnOrEndsCleanlyWithTheFileNamed)
{
    const TCase &c = GetParam();
    Prepare(c);
    if (HasFatalFailure())
        return;
    std::string output;
    const int status = e2e::Run(folder_.Path(), folder_.Path() / "intro", Args, &output);
    const std::string log = ReadFile(folder_.Path() / "log.txt");
    const bool smallFont = std::strcmp(c.file, "font\\avant2.gif") == 0;
    // Without the small font the show cannot run: a failure, status 1; every other piece is left out.
    ASSERT_EQ(status, smallFont ? 1 : 0) << "crashed or failed\n" << output;

    // The loader's error line names the file; a damaged file is found and read, not missing.
    bool named = false, openFailed = false;
    for (std::size_t at = log.find("ERROR - "); at != std::string::npos; at = log.find("ERROR - ", at + 1)) {
        const std::string line = log.substr(at, log.find('\n', at) - at);
        if (line.find(c.file) != std::string::npos) {
            named = true;
            openFailed = openFailed || line.find("Opening") != std::string::npos;
        }
    }
    if (c.reported) {
        EXPECT_TRUE(named) << "no error line names " << c.file << "\n" << log;
    }
    if (c.damage == Truncated || c.damage == BadStart || c.damage == Overwritten) {
        EXPECT_FALSE(openFailed) << "the file was not found: " << c.file;
    }

    if (smallFont) {
        // Nothing can be written without the small font: the process ends before the first frame.
        EXPECT_NE(log.find("Small font missing"), std::string::npos) << log;
        EXPECT_EQ(output.find("render: "), std::string::npos) << "a frame was recorded\n" << output;
        EXPECT_FALSE(fs::exists(folder_.Path() / "show.y4m"));
        EXPECT_FALSE(fs::exists(folder_.Path() / "show.y4m.part")) << "the recording's part file is left";
        EXPECT_FALSE(fs::exists(folder_.Path() / "show.wav.part")) << "the music's part file is left";
        return;
    }
    EXPECT_NE(output.find("render: " + std::to_string(ShowFrames) + " frames"), std::string::npos)
        << "the show did not run its length\n" << output;
    const std::string video = ReadFile(folder_.Path() / "show.y4m");
    EXPECT_EQ(video.compare(0, 10, "YUV4MPEG2 "), 0);
    const std::size_t frame = 6 + 640 * 480 * 3 / 2;
    EXPECT_EQ(video.size() - video.find('\n') - 1, ShowFrames * frame) << "Y4M frames";
    const std::string clean = "Mem Not Freed       [   0 pointers]=        0 bytes";
    const std::size_t report = log.rfind("Mem Not Freed");
    ASSERT_NE(report, std::string::npos) << log;
    EXPECT_EQ(log.substr(report, clean.size()), clean);
    EXPECT_LE(std::count(log.begin() + std::ptrdiff_t(report), log.end(), '\n'), 3) << "the log goes on";
}

INSTANTIATE_TEST_SUITE_P(EachFile, DamagedData, ::testing::ValuesIn(Cases), CaseName);

}  // namespace

// The archive itself damaged (cut short, or not an archive at all): the show cannot start, status 1,
// an error line names the archive, and everything made before is released.
TEST(DamagedArchive, EndsWithStatusOneAndNothingLeftOver)
{
    for (const char *damage : {"truncated", "junk"}) {
        SCOPED_TRACE(damage);
        TRunFolder folder;
        const fs::path run = OMBRINE_RUN_DIR, to = folder.Path();
        for (const char *name : {"intro", "libextra.so", "libombrine.so", "dovra3.it"})
            fs::copy_file(run / name, to / name);
        const std::string archive = ReadFile(run / "dovra3.zdf");
        ASSERT_GT(archive.size(), 1000u);
        WriteFile(to / "dovra3.zdf", std::string(damage) == "junk" ? std::string(5000, 'x') : archive.substr(0, 600));
        WriteFile(to / "ombrine.cfg", "[config]\nZDFEnabled=1\nZDFFile=dovra3.zdf\n");
        std::string output;
        EXPECT_EQ(e2e::Run(to, to / "intro", Args, &output), 1) << output;
        const std::string log = ReadFile(to / "log.txt");
        EXPECT_NE(log.find("ERROR - "), std::string::npos) << log;
        EXPECT_NE(log.find("dovra3.zdf"), std::string::npos) << log;
        const std::string clean = "Mem Not Freed       [   0 pointers]=        0 bytes";
        const std::size_t report = log.rfind("Mem Not Freed");
        ASSERT_NE(report, std::string::npos) << log;
        EXPECT_EQ(log.substr(report, clean.size()), clean) << log.substr(report);
        EXPECT_FALSE(fs::exists(to / "show.y4m.part"));
    }
}

// A page file that is junk or a folder: the show goes on without pages, and the log says why.
TEST(DamagedPages, JunkOrFolderIsReportedAndTheShowGoesOn)
{
    for (const char *kind : {"folder", "binary"}) {
        SCOPED_TRACE(kind);
        TRunFolder folder;
        const fs::path run = OMBRINE_RUN_DIR, to = folder.Path();
        for (const char *name : {"intro", "libextra.so", "libombrine.so", "dovra3.it"})
            fs::copy_file(run / name, to / name);
        for (const char *name : DataFiles) {
            fs::create_directories((to / name).parent_path());
            if (std::string(name) != "english.txt")
                fs::copy_file(run / name, to / name);
        }
        if (std::string(kind) == "folder")
            fs::create_directories(to / "english.txt");
        else
            WriteFile(to / "english.txt", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(3000, '\0'));
        WriteFile(to / "ombrine.cfg", "[config]\nZDFEnabled=0\n");
        std::string output;
        EXPECT_EQ(e2e::Run(to, to / "intro", Args, &output), 0) << output;
        const std::string log = ReadFile(to / "log.txt");
        const std::size_t error = log.find("ERROR - ");
        ASSERT_NE(error, std::string::npos) << "no error line\n" << log;
        EXPECT_NE(log.find("english.txt", error), std::string::npos) << log;
        EXPECT_NE(output.find("render: " + std::to_string(ShowFrames) + " frames"), std::string::npos) << output;
    }
}
