// The logo sequence.
#include "intro/logo.h"

#include "engine/view3d.h"
#include "engine/z3d.h"
#include "engine/zorder.h"
#include "files/image.h"
#include "intro/fx_local.h"
#include "intro/intro_local.h"
#include "intro/pixel.h"
#include "raster/clip.h"
#include "engine/render.h"
#include "base/fmath.h"
#include "base/mem.h"
#include "video/view.h"

#include <cmath>
#include <cstring>

// Reveals a picture out of white in rectangles and draws a small model seen from above, both into
// the current view. LOGO_Frame and LOGO_Letter turn a progress value into a rectangle and an eased
// amount, and LOGO_Blend does the painting for both. LOGO_Init has to run first, since it fills
// the picture, model and 3D view they share. LOGO_Object also borrows the intro's clipper and
// depth-order buffer.
static TView3D *LOGO_View3D = nullptr;
static TImage *LOGO_Picture = nullptr;
static TZ3DScene LOGO_Scene;
static TZ3DObject *LOGO_Model = nullptr;

// Only a missing picture counts as failure. Without the model the result can still be true, and
// LOGO_Object then draws nothing.
bool LOGO_Init()
{
    LOGO_View3D = VIEW3D_Create(320, 240, 160.0f, 120.0f, 1.0f, 10000.0f, 120.0f, 1.0f);
    LOGO_Picture = IMAGE_Load("data\\logo.gif", 32, 0);
    std::memset(&LOGO_Scene, 0, sizeof LOGO_Scene);
    if (Z3D_Load(&LOGO_Scene, "data\\oxo.z3d", "data\\txt\\") && LOGO_Scene.objectCount > 0)
        LOGO_Model = Z3D_BakeObject(&LOGO_Scene, 0);
    // "KK", as in the disco: the faces take the object's colour (the loader leaves them black).
    if (LOGO_Model && Z3D_GetObjectIniFlag(&LOGO_Scene, 0, "KK", 0))
        for (std::uint32_t f = 0; f < LOGO_Model->faceCount; f++)
            LOGO_Model->faces[f].colour = Z3D_GetObjectColor(&LOGO_Scene, 0);
    return LOGO_Picture != nullptr;
}

// The pointers are cleared as well, so until the next LOGO_Init, LOGO_Blend paints white and
// LOGO_Object returns at once.
void LOGO_Free()
{
    // The show frees the logo once its part is over and again at its end: the scene is freed once.
    if (LOGO_Scene.objects || LOGO_Scene.cameras || LOGO_Scene.lights || LOGO_Scene.textures ||
        LOGO_Scene.textureNames)
        Z3D_Free(&LOGO_Scene);
    LOGO_Model = nullptr;
    if (LOGO_Picture)
        IMAGE_Free(LOGO_Picture);
    LOGO_Picture = nullptr;
    if (LOGO_View3D)
        VIEW3D_Free(LOGO_View3D);
    LOGO_View3D = nullptr;
}

// The rise is quick at first and flattens towards the end: progress 0.5 already gives about 0.71.
float LOGO_Ease(float progress)
{
    if (progress < 0.0f)
        progress = 0.0f;
    if (progress > 1.0f)
        progress = 1.0f;
    return FMATH_Sin(progress * 1.5708106f);
}

// The corners may come in either order; the right and bottom edges are exclusive.
void LOGO_Blend(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, float amount)
{
    if (!GBL_Bits)
        return;
    if (amount < 0.0f)
        amount = 0.0f;
    if (amount > 1.0f)
        amount = 1.0f;
    // The kernel takes a whole weight of 0..255, so amount 0.5 becomes 128.
    std::int32_t w = static_cast<std::int32_t>(std::lround(amount * 255.0f));
    std::int32_t left = x0 < x1 ? x0 : x1, right = x0 < x1 ? x1 : x0;
    std::int32_t top = y0 < y1 ? y0 : y1, bottom = y0 < y1 ? y1 : y0;
    // The rectangle is cut to the view and to the picture (a missing picture paints white).
    std::int32_t width = static_cast<std::int32_t>(GBL_Width), height = static_cast<std::int32_t>(GBL_Height);
    const std::uint32_t *picture = LOGO_Picture ? reinterpret_cast<const std::uint32_t *>(LOGO_Picture->bits) : nullptr;
    if (picture) {
        width = width < static_cast<std::int32_t>(LOGO_Picture->width) ? width : static_cast<std::int32_t>(LOGO_Picture->width);
        height = height < static_cast<std::int32_t>(LOGO_Picture->height) ? height : static_cast<std::int32_t>(LOGO_Picture->height);
    }
    left = left < 0 ? 0 : left;
    top = top < 0 ? 0 : top;
    right = right > width ? width : right;
    bottom = bottom > height ? height : bottom;
    std::int32_t picturePitch = picture ? static_cast<std::int32_t>(LOGO_Picture->width) : 0;
    // Only the width needs this test, as an empty height makes the loop run zero times.
    if (right <= left)
        return;
    const auto blendWhite = FX_Kernels().blendWhite;
    for (std::int32_t y = top; y < bottom; y++) {
        std::uint32_t *row = GBL_Bits + static_cast<std::ptrdiff_t>(y) * GBL_Pitch;
        blendWhite(row + left, picture ? picture + y * picturePitch + left : nullptr, right - left, w);
    }
}

// The bands grow outwards from rows 82 and 162. At progress 0.5 (e about 0.71) they cover rows
// 38..81 and 162..202, and the middle band starts at column 17. That middle band also spans the
// columns of the letters.
void LOGO_Frame(float progress)
{
    float e = LOGO_Ease(progress);
    LOGO_Blend(0, static_cast<std::int32_t>(82.0f - 62.0f * e), 320, 82, e);
    LOGO_Blend(0, 162, 320, static_cast<std::int32_t>(58.0f * e + 162.0f), e);
    LOGO_Blend(static_cast<std::int32_t>(61.0f - 61.0f * e), 82, 320, 162, e);
}

void LOGO_Letter(int letter, float progress)
{
    // Seven edges bound six letters: letter 5 runs from column 170 up to 224.
    static constexpr std::int32_t columns[7] = {61, 90, 117, 143, 170, 224, 248};
    if (letter < 1 || letter > 6)
        return;
    LOGO_Blend(columns[letter - 1], 82, columns[letter], 162, LOGO_Ease(progress));
}

void LOGO_Letter1(float progress) { LOGO_Letter(1, progress); }
void LOGO_Letter2(float progress) { LOGO_Letter(2, progress); }
void LOGO_Letter3(float progress) { LOGO_Letter(3, progress); }
void LOGO_Letter4(float progress) { LOGO_Letter(4, progress); }
void LOGO_Letter5(float progress) { LOGO_Letter(5, progress); }
void LOGO_Letter6(float progress) { LOGO_Letter(6, progress); }

void LOGO_Object(float p)
{
    if (!LOGO_View3D || !LOGO_Model || !INTRO_Clipper || !INTRO_ZOrder)
        return;
    VIEW3D_Set(LOGO_View3D);
    TMatrix r, c, mv;
    MATRIX_RotationXYZ(&r, 0.0f, 0.0f, 0.0f);
    // The model stays put and the camera moves, its target directly below it: at p 0.5 it stands
    // at (-150, 200, 0). Here p is not clamped.
    CAMERA_LookAt(&c, -300.0f * p, 200.0f * p + 100.0f, 0.0f, -300.0f * p, 0.0f, 0.0f, 0.0f);
    MATRIX_Multiply(&mv, &c, &r);
    VIEW3D_ObjectFrustum(&INTRO_Clipper->frustum, &mv);
    // These stay in force for the rest of the run: the later scenes are lit with them too.
    RENDER_Ambient = 0x3F3F3F;
    RENDER_Highlight = 0x9F9F9F;
    ZORDER_Reset(INTRO_ZOrder);
    RENDER_Object(0, &mv, LOGO_Model, 3, 0, 1, 1, 0);
    ZORDER_DrawBackToFront(INTRO_ZOrder);
    // The disco's view is made current again, because VIEW3D_Set above replaced it.
    if (INTRO_DiscoView3D)
        VIEW3D_Set(INTRO_DiscoView3D);
}
