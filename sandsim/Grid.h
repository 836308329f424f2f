// A fixed-size two-dimensional array indexed (x, y), stored row after row from
// y = 0 so that the simulation's bottom-up, left-to-right scan walks memory in order.
#pragma once

#include <cstddef>
#include <vector>

namespace sandsmash {

template <class T>
class Grid {
public:
    Grid() = default;
    Grid(int width, int height, const T& fill = T())
        : width_(width), height_(height), cells_(static_cast<size_t>(width) * height, fill) {}

    int width() const { return width_; }
    int height() const { return height_; }
    size_t size() const { return cells_.size(); }
    bool empty() const { return cells_.empty(); }

    T& operator()(int x, int y) { return cells_[static_cast<size_t>(y) * width_ + x]; }
    const T& operator()(int x, int y) const { return cells_[static_cast<size_t>(y) * width_ + x]; }
    T& operator[](size_t index) { return cells_[index]; }
    const T& operator[](size_t index) const { return cells_[index]; }

    T* data() { return cells_.data(); }
    const T* data() const { return cells_.data(); }
    auto begin() { return cells_.begin(); }
    auto end() { return cells_.end(); }
    auto begin() const { return cells_.begin(); }
    auto end() const { return cells_.end(); }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<T> cells_;
};

}  // namespace sandsmash
