#pragma once
// A colour as a $00BBGGRR word, as the form and the report store it.

#include <cstdint>

namespace qelvane {

// Values with the top bit set name a system colour that the toolkit resolves (as the window,
// button-face and window-text colours of the desktop).
using Colour = std::uint32_t;
namespace colour {
constexpr Colour warningYellow = 0x0000FFFF;
constexpr Colour errorPink = 0x00C1B6FF;
constexpr Colour red = 0x000000FF;
constexpr Colour black = 0x00000000;
constexpr Colour systemWindow = 0x80000005;
constexpr Colour systemWindowText = 0x80000008;
constexpr Colour systemButtonFace = 0x8000000F;
}  // namespace colour

}  // namespace qelvane
