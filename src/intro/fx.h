// Whole-frame filters of the intro: the scan-line scale-up of the 320 x 240 work view into the
// 640 x 480 screen view, fades toward black and white, the tint behind a text page, and the overlay
// of the live sound analysis. Demo thread; they write into the pixels given or the current view.
#pragma once
#include <cstdint>

struct TView;

// The two views the scale-up reads and writes (set by the intro's start-up).
void FX_SetViews(TView *work, TView *screen);

// Makes the screen view current and scales the work view up into it.
void FX_ScaleUp();
// The depth fog on pixels first .. end - 1 of the work view (as FOG_Apply) and the scale-up, in one
// pass over the rows where it can: the same pixels in both views as the fog and then FX_ScaleUp.
void FX_FogScaleUp(std::uint32_t *pixels, const float *depth, std::int32_t first, std::int32_t end,
                   std::uint32_t colour, float start, float scale);
// Scales every channel by the amount (clamped to 0..1, as a weight of 255/256 at 1).
void FX_FadeBlack(float amount, std::uint32_t *pixels, std::int32_t count);
// Moves every channel toward 255 by the amount; the fourth byte becomes 255.
void FX_FadeWhite(float amount, std::uint32_t *pixels, std::int32_t count);
// A dark blue copy of the frame behind a text page.
void FX_Tint(std::uint32_t *pixels, std::int32_t count);
// Waveform, spectrum and level meters of the sound analysis, into the current 640 x 480 view.
void FX_SoundOverlay(float progress);
