#pragma once

#include <QImage>
#include <QPoint>
#include <filesystem>
#include <optional>

namespace rurovaz::integration {

// A picture for the agent to serve whose place on the operator's screen can be found: a grid of blocks, each of a
// colour of its own that 16-bit pixels carry without loss, so the viewer shows exactly these colours.
QImage blockPicture(int columns, int rows, int blockWidth, int blockHeight);
// Writes it as a PNG for agent-sim's --png.
void savePicture(const QImage& picture, const std::filesystem::path& file);

// Where the picture's top-left pixel is on the screen: the first place, in reading order, where the picture's first
// block begins whole and its neighbours to the right and below begin where they should. Nothing when it is not
// shown.
std::optional<QPoint> locatePicture(const QImage& screen, const QImage& picture, int blockWidth, int blockHeight);

// The share of the picture's pixels below its first `skipRows` rows (which the viewer's toolbar may cover) that
// the screen shows unchanged at `at`.
double shownShare(const QImage& screen, const QImage& picture, QPoint at, int skipRows);

}  // namespace rurovaz::integration
