// Names of display result codes, as the log prints them (LOG_ErrorCode). The platform layer's video
// failures are reported with these codes.
#pragma once
#include <cstdint>

// Display result codes the video code stores in GBL_LastResult.
constexpr std::int32_t DD_OK = 0;
constexpr std::int32_t DDERR_UNSUPPORTED = static_cast<std::int32_t>(0x80004001u);
constexpr std::int32_t DDERR_GENERIC = static_cast<std::int32_t>(0x80004005u);
constexpr std::int32_t DDERR_INVALIDPARAMS = static_cast<std::int32_t>(0x80070057u);
constexpr std::int32_t DDERR_INVALIDCAPS = static_cast<std::int32_t>(0x88760064u);
constexpr std::int32_t DDERR_INVALIDCLIPLIST = static_cast<std::int32_t>(0x8876006Eu);
constexpr std::int32_t DDERR_INVALIDOBJECT = static_cast<std::int32_t>(0x88760082u);
constexpr std::int32_t DDERR_INVALIDPIXELFORMAT = static_cast<std::int32_t>(0x88760091u);
constexpr std::int32_t DDERR_INVALIDRECT = static_cast<std::int32_t>(0x88760096u);
constexpr std::int32_t DDERR_NOALPHAHW = static_cast<std::int32_t>(0x887600B4u);
constexpr std::int32_t DDERR_NOCLIPLIST = static_cast<std::int32_t>(0x887600CDu);
constexpr std::int32_t DDERR_NOMIRRORHW = static_cast<std::int32_t>(0x887600FAu);
constexpr std::int32_t DDERR_NORASTEROPHW = static_cast<std::int32_t>(0x88760118u);
constexpr std::int32_t DDERR_NOROTATIONHW = static_cast<std::int32_t>(0x88760122u);
constexpr std::int32_t DDERR_NOSTRETCHHW = static_cast<std::int32_t>(0x88760136u);
constexpr std::int32_t DDERR_NOZBUFFERHW = static_cast<std::int32_t>(0x88760154u);
constexpr std::int32_t DDERR_SURFACEBUSY = static_cast<std::int32_t>(0x887601AEu);
constexpr std::int32_t DDERR_SURFACELOST = static_cast<std::int32_t>(0x887601C2u);
constexpr std::int32_t DDERR_WASSTILLDRAWING = static_cast<std::int32_t>(0x8876021Cu);
constexpr std::int32_t DDERR_NOBLTHW = static_cast<std::int32_t>(0x8876023Fu);
constexpr std::int32_t DDERR_NODDROPSHW = static_cast<std::int32_t>(0x88760240u);
constexpr std::int32_t DDERR_INVALIDSURFACETYPE = static_cast<std::int32_t>(0x88760250u);

// "DD_OK" for 0, the code's name from the table, "Undefined" for any other code.
const char *VIDEO_ErrorName(std::int32_t code);
