/*
 * Scales a 0x00RRGGBB picture by a single factor into a panel, averaging by area, and then pads
 * the panel by repeating edge pixels. Spans turns each target column or row into a first source
 * index and a list of coverage weights, all worked out in whole units. FitPicture picks the fitted
 * size and runs a horizontal pass into a floating buffer of width × source height × 3 channels. A
 * vertical pass then rounds and clamps each channel back to a byte, and the scaled block is copied
 * into the centred panel.
 */
#include "framework/Picture.h"

#include <algorithm>

namespace {

// One row or column of weights: which source pixels a target pixel covers
// and by how much, for a scale of target/source.
struct Span {
    int first;
    std::vector<double> weights;
};

// Worked example for source 3 and target 2. Target 0 covers [0,3): source 0 gives 2 units and
// source 1 gives 1 unit, so the weights are 2/3 and 1/3. Target 1 covers [3,6), starts at 3/2 = 1,
// and gets 1/3 and 2/3.
std::vector<Span> Spans(int source, int target)
{
    // In units of 1/target of a source pixel, every edge is a whole number:
    // target pixel t covers [t * source, (t + 1) * source), source pixel s
    // covers [s * target, (s + 1) * target). No edge is lost to rounding.
    std::vector<Span> spans(static_cast<size_t>(target));
    for (int t = 0; t < target; ++t) {
        const long long from = static_cast<long long>(t) * source;
        const long long to = from + source;
        Span& span = spans[static_cast<size_t>(t)];
        span.first = static_cast<int>(from / target);
        // The covered amounts of one span add up to source, so each span's weights sum to 1 and a
        // flat colour stays flat. The s < source test keeps the last span inside the row.
        for (int s = span.first; s < source && static_cast<long long>(s) * target < to; ++s) {
            const long long covered = std::min(to, static_cast<long long>(s + 1) * target) -
                                      std::max(from, static_cast<long long>(s) * target);
            // The divisor is source because a target pixel is source units wide.
            span.weights.push_back(static_cast<double>(covered) / source);
        }
    }
    return spans;
}

uint32_t Channel(uint32_t pixel, int shift)
{
    // The shift 16 - 8 * c picks red, green and blue for c = 0, 1 and 2.
    return (pixel >> shift) & 0xFF;
}

}  // namespace

CPicture FitPicture(const CPicture& picture, int panelWidth, int panelHeight)
{
    CPicture fitted;
    if (picture.width <= 0 || picture.height <= 0 || panelWidth <= 0 || panelHeight <= 0 ||
        picture.pixels.size() < static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height))
        return fitted;
    // The factor of the side that fills first.
    int width = panelWidth;
    // Height is rounded to the nearest pixel. For a 300×400 picture in a 200×200 panel, (400·200 +
    // 150) / 300 gives 267, which is too tall. So height becomes 200 and width becomes (300·200 +
    // 200) / 400 = 150.
    int height = static_cast<int>((static_cast<long long>(picture.height) * panelWidth + picture.width / 2) /
                                  picture.width);
    if (height > panelHeight) {
        height = panelHeight;
        width = static_cast<int>((static_cast<long long>(picture.width) * panelHeight + picture.height / 2) /
                                 picture.height);
    }
    // Clamping keeps each side at least 1 pixel and within the panel. For example, a 1000×1
    // picture in a 10×10 panel would otherwise get height 0.
    width = std::max(1, std::min(width, panelWidth));
    height = std::max(1, std::min(height, panelHeight));

    // Scaled in two passes, across then down, in floating channels.
    const std::vector<Span> across = Spans(picture.width, width);
    const std::vector<Span> down = Spans(picture.height, height);
    // The first pass adds into this buffer with +=, so it relies on the vector starting at zero.
    std::vector<double> rows(static_cast<size_t>(width) * static_cast<size_t>(picture.height) * 3);
    for (int y = 0; y < picture.height; ++y) {
        const uint32_t* source = &picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width)];
        for (int x = 0; x < width; ++x) {
            const Span& span = across[static_cast<size_t>(x)];
            double* out = &rows[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
            for (size_t i = 0; i < span.weights.size(); ++i) {
                const uint32_t pixel = source[span.first + static_cast<int>(i)];
                for (int c = 0; c < 3; ++c)
                    out[c] += span.weights[i] * Channel(pixel, 16 - 8 * c);
            }
        }
    }
    std::vector<uint32_t> scaled(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const Span& span = down[static_cast<size_t>(y)];
        for (int x = 0; x < width; ++x) {
            double sum[3] = {0, 0, 0};
            for (size_t i = 0; i < span.weights.size(); ++i) {
                const double* in = &rows[(static_cast<size_t>(span.first + static_cast<int>(i)) *
                                              static_cast<size_t>(width) +
                                          static_cast<size_t>(x)) *
                                         3];
                for (int c = 0; c < 3; ++c)
                    sum[c] += span.weights[i] * in[c];
            }
            uint32_t pixel = 0;
            for (int c = 0; c < 3; ++c) {
                // Adding 0.5 rounds to the nearest value, and the clamp absorbs any floating drift
                // past 0..255.
                const int value = std::max(0, std::min(255, static_cast<int>(sum[c] + 0.5)));
                pixel |= static_cast<uint32_t>(value) << (16 - 8 * c);
            }
            scaled[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = pixel;
        }
    }

    // Centred; the margins repeat the nearest edge pixel.
    const int left = (panelWidth - width) / 2;
    // With an odd margin the extra pixel goes to the right or bottom. For example, panel width 200
    // and scaled width 149 give left = 25.
    const int top = (panelHeight - height) / 2;
    fitted.width = panelWidth;
    fitted.height = panelHeight;
    fitted.pixels.resize(static_cast<size_t>(panelWidth) * static_cast<size_t>(panelHeight));
    for (int y = 0; y < panelHeight; ++y) {
        // Indices are clamped to the scaled block. Rows above it repeat row 0 and rows below
        // repeat the last row. With left = 25, column 0 reads sx = 0 and column 199 reads sx =
        // 149.
        const int sy = std::max(0, std::min(height - 1, y - top));
        for (int x = 0; x < panelWidth; ++x) {
            const int sx = std::max(0, std::min(width - 1, x - left));
            fitted.pixels[static_cast<size_t>(y) * static_cast<size_t>(panelWidth) + static_cast<size_t>(x)] =
                scaled[static_cast<size_t>(sy) * static_cast<size_t>(width) + static_cast<size_t>(sx)];
        }
    }
    return fitted;
}
