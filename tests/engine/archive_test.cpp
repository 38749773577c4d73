// A scene and its texture read from a ZDF archive: the texture directory joins with a backslash,
// and loading the texture in the middle of the scene does not disturb the scene's read position.
#include "../files/helpers.h"
#include "engine/texture.h"
#include "engine/z3d.h"
#include "engine_test.h"
#include "files/concat.h"

TEST(Z3DArchive, SceneAndTexturesComeFromTheArchive)
{
    TZ3DWScene s;
    s.textures = {"wood.bmp"};
    TZ3DWObject o = Z3DW_Object("Board");
    o.vertices = std::vector<TZ3DWVec>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    o.faces = std::vector<TZ3DWFace>{{0, 1, 2, 0}};
    o.texCoords = std::vector<std::array<float, 6>>{{0, 0, 1, 0, 0, 1}};
    s.objects.push_back(o);
    TZ3DWLight light;
    light.name = "After";
    s.lights.push_back(light);
    std::vector<std::uint8_t> scene = Z3DW_Build(s);
    std::vector<std::uint8_t> bmp = BmpBytes(8, 4, 0x20);
    std::string archive = TestFile("zdf");
    WriteBytes(archive, Archive({{"scenes\\board.z3d", EntryData(static_cast<std::uint32_t>(scene.size()), {{0, scene}})},
                                 {"maps\\wood.bmp", EntryData(static_cast<std::uint32_t>(bmp.size()), {{0, bmp}})}}));
    ASSERT_TRUE(CONCAT_Open(archive.c_str(), true));
    TEXTURE_InitSlots(32);
    TZ3DScene z{};
    EXPECT_TRUE(Z3D_Load(&z, "scenes\\board.z3d", "maps"));
    ASSERT_EQ(z.textureCount, 1);
    ASSERT_NE(z.textures[0], nullptr);
    EXPECT_EQ(z.textures[0]->width, 8);
    EXPECT_EQ(z.textures[0]->bits[0], 0x202020u);
    EXPECT_EQ(z.objects[0].faces[0].texture, z.textures[0]);
    EXPECT_EQ(z.objects[0].texCoords[0], 4.0f);  // (1 - 0) * height 4
    ASSERT_EQ(z.lightCount, 1);
    EXPECT_STREQ(z.lights[0].name, "After");
    Z3D_Free(&z);
    TEXTURE_FreeSlots();
    CONCAT_Close();
}
