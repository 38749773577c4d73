// `ombrine z3d render` from outside: a scene written by the Z3D writer rendered into a PNG in every
// mode, and the argument errors.
#include <z3dwriter.h>
#include <png.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const std::string tool = std::string(OMBRINE_BINARY_DIR) + "/bin/ombrine";

// The arguments are pasted into a shell line, so a case may carry a pipe or `&&` of its own. The
// status is then that of the last command run, and the redirections at the end apply to the last
// command written. A shell that does not exit normally gives -1.
int RunTool(const std::string &args)
{
    const int status = std::system((tool + " z3d render " + args + " 2>/dev/null >/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteScene(const char *path)
{
    TZ3DWScene s;
    TZ3DWObject o;
    o.name = "Tri";
    // At y = 0 the triangle spans x from -0.5 to 0.5, so the camera's line to the origin hits it.
    // At distance 4 a 60 degree view reaches about 2.3 from the centre, past the triangle's extent
    // of 1, which leaves the corners to the background.
    o.vertices = std::vector<TZ3DWVec>{{-1, -1, 0}, {0, 1, 0}, {1, -1, 0}};
    o.faces = std::vector<TZ3DWFace>{{0, 1, 2, 0xFFFF}};
    o.colour = 0x40A0F0;
    o.matrix = Z3DW_Identity();
    s.objects.push_back(o);
    TZ3DWCamera cam;
    cam.name = "Camera";
    cam.position = TZ3DWVec{0, 0, -4};
    cam.target = TZ3DWTarget{"Target", TZ3DWVec{0, 0, 0}, {}};
    s.cameras.push_back(cam);
    ASSERT_TRUE(Z3DW_Save(s, path));
}

}  // namespace

TEST(RenderTool, DrawsTheSceneIntoAPng)
{
    WriteScene("tool_tri.z3d");
    for (const char *mode : {"flat", "lit", "gouraud", "texture"}) {
        // Without this, a mode that wrote nothing would pass on the previous mode's picture.
        std::remove("tool_tri.png");
        ASSERT_EQ(RunTool(std::string("tool_tri.z3d --frame 0 --size 64x48 --fov 60 --mode ") + mode + " -o tool_tri.png"),
                  0)
            << mode;
        png_image image;
        // libpng's simplified reader needs a zeroed struct with the version set before the read
        // begins.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, "tool_tri.png")) << mode;
        // Set after the header is read and before the size is taken: libpng converts to three
        // bytes a pixel, here 64 * 48 * 3 = 9216 bytes.
        image.format = PNG_FORMAT_RGB;
        std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        EXPECT_EQ(image.width, 64u);
        EXPECT_EQ(image.height, 48u);
        // Row 24, column 32: pixel 1568, byte 4704.
        const std::uint8_t *centre = &rgb[3 * (24 * 64 + 32)];
        EXPECT_GT(centre[0] + centre[1] + centre[2], 0) << mode;   // the triangle covers the centre
        EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0) << mode;            // black background
    }
}

TEST(RenderTool, RefusesBadArguments)
{
    WriteScene("tool_args.z3d");
    struct TCase {
        const char *args;
        // 2 for a command line that is refused, 1 for a run that fails later, 0 where `cmp` must
        // find equal files.
        int status;
    };
    constexpr TCase cases[] = {
        {"tool_args.z3d -o x.png", 2},                            // no frame
        {"tool_args.z3d --frame 0", 2},                           // no output
        {"tool_args.z3d --frame abc -o x.png", 2},
        {"tool_args.z3d --frame 0 --size 0x10 -o x.png", 2},
        {"tool_args.z3d --frame 0 --size 64 -o x.png", 2},
        {"tool_args.z3d --frame 0 --fov 180 -o x.png", 2},
        {"tool_args.z3d --frame 0 --mode wire -o x.png", 2},
        {"tool_args.z3d --frame 0 --camera 3 -o x.png", 1},       // no such camera
        {"missing.z3d --frame 0 -o x.png", 1},
        {"tool_args.z3d --frame 0 -o /nonexistent/dir/x.png", 1},
        {"tool_args.z3d --frame 0 -o tool_full.png", 1},          // the write is checked (/dev/full)
        {"tool_args.z3d --frame 0 -o tool_args.jpg", 1},          // only PNG is written
        {"tool_args.z3d --frame 0 -o tool_args.PNG.bmp", 1},
        {"tool_args.z3d --frame 0 -o tool_args", 1},
        {"tool_args.z3d --frame 0 --size 64x48 -o - | cmp -s - tool_args.png", 0},  // `-` is stdout
        {"tool_args.z3d -f 0 -s 64x48 -m lit -F 75 -c 0 -o tool_short.png && cmp -s tool_short.png tool_args.png", 0},
        {"tool_args.z3d --frame=0 --size=64x48 --output=tool_eq.png && cmp -s tool_eq.png tool_args.png", 0},
        {"tool_args.z3d --frame 0 -o", 2},                        // -o without its value
    };
    // The `cmp` cases read this picture, so it must exist before the loop.
    ASSERT_EQ(RunTool("tool_args.z3d --frame 0 --size 64x48 -o tool_args.png"), 0);
    // symlink() fails on an existing name, such as a link left by an earlier run.
    std::remove("tool_full.png");
    ASSERT_EQ(symlink("/dev/full", "tool_full.png"), 0);
    for (const TCase &t : cases)
        EXPECT_EQ(RunTool(t.args), t.status) << t.args;
    // A refused name is not written at all.
    for (const char *name : {"tool_args.jpg", "tool_args.PNG.bmp", "tool_args"})
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    // The engine's line names the kind.
    const int found = std::system((tool + " z3d render tool_args.z3d --frame 0 -o tool_args.jpg 2>&1 | grep -q "
                                   "'Unknown output type jpg for tool_args.jpg'").c_str());
    // The pipeline's status is grep's, 0 only on a match; RunTool would have discarded the error
    // text.
    EXPECT_TRUE(WIFEXITED(found) && WEXITSTATUS(found) == 0) << "the line names the kind";
}
