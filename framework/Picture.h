// A picture scaled into a panel of another shape without being distorted.
#pragma once

#include <cstdint>
#include <vector>

// Pixels of a picture, row by row from the top, one 32-bit value each
// (0x00RRGGBB).
struct CPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// The picture scaled by one factor in both directions to the largest size
// that fits the panel, centred in it; the room it leaves at the sides (or
// above and below) takes the colours of the picture's own edge, so a
// picture whose background runs out to its edges fills the whole panel.
// Each pixel averages the part of the picture it covers: stripes stay even
// at any factor. An empty picture or panel gives an empty result.
CPicture FitPicture(const CPicture& picture, int panelWidth, int panelHeight);
