// The pictures of the sandbox's tree material, drawn by our own code. A
// textured material shows the pixel of its picture at each painted cell (a
// stencil), so the pictures are the size of the grid and opaque everywhere:
// TreeUp is a leafy canopy all over with a bark trunk and branches growing
// from the floor; TreeDown is the roots: pale strands spreading down from the
// top through dark soil. Deterministic: the game's random source is not used.
#pragma once

#include <memory>

#include "engine/render/Image.h"

namespace sandsmash::TreePictures {

std::shared_ptr<Image> TreeUp(int width, int height);
std::shared_ptr<Image> TreeDown(int width, int height);
// A small tree on transparent ground for the toolbar buttons.
std::shared_ptr<Image> TreeIcon(int size, bool up);

}  // namespace sandsmash::TreePictures
