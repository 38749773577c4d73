// The Z3D loader on any bytes (written to a file, as the loader reads through the file layer): no
// crash or overrun; a loaded scene keeps its invariants (terminated names, face indices inside the
// vertex table, parents inside the object table) and every animation query runs; a refused file
// leaves the scene empty.
#include "engine/texture.h"
#include "engine/z3d.h"
#include "platform/os.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static bool Terminated(const char *name)
{
    return std::memchr(name, 0, Z3D_NameSize) != nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::string path = "/tmp/fuzz_z3d_" + std::to_string(getpid()) + ".z3d";
    // No boxes (a box per refused file would start a dialog program), no log lines on stderr.
    static bool slots = (OS_SetBoxesEnabled(false), stderr = std::fopen("/dev/null", "w"), TEXTURE_InitSlots(32), true);
    (void)slots;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    TZ3DScene scene{};
    if (!Z3D_Load(&scene, path.c_str(), "")) {
        if (scene.objectCount || scene.cameraCount || scene.lightCount || scene.objects)
            std::abort();
        return 0;
    }
    for (std::uint16_t i = 0; i < scene.objectCount; i++) {
        const TZ3DObject &o = scene.objects[i];
        if (!Terminated(o.name) || !Terminated(o.parentName) || o.parent >= scene.objectCount)
            std::abort();
        for (std::uint32_t k = 0; k < o.faceCount; k++)
            if (o.faces[k].a >= o.vertexCount || o.faces[k].b >= o.vertexCount || o.faces[k].c >= o.vertexCount)
                std::abort();
    }
    for (std::uint16_t i = 0; i < scene.cameraCount; i++)
        if (!Terminated(scene.cameras[i].name) || !Terminated(scene.cameras[i].targetName))
            std::abort();
    const float frames[] = {0.0f, 1.0f, 3.5f, 57.25f, 1e9f, -4.0f};
    for (float frame : frames)
        for (std::uint32_t flags = 0; flags < 4; flags++) {
            TMatrix m;
            TVector p;
            for (std::uint16_t i = 0; i < scene.objectCount; i++)
                Z3D_GetObjectMatrix(&scene, &m, i, frame, flags);
            for (std::uint16_t i = 0; i < scene.cameraCount; i++)
                Z3D_GetCameraMatrix(&scene, &m, i, frame, flags);
            for (std::uint16_t i = 0; i < scene.lightCount; i++)
                Z3D_GetLightPosition(&scene, &p, i, frame, flags);
        }
    for (std::uint16_t i = 0; i < scene.objectCount; i++) {
        Z3D_GetObjectIniValue(&scene, i, "mode", "x");
        Z3D_BakeObject(&scene, i);
    }
    Z3D_Free(&scene);
    return 0;
}
