// The cells of a falling-sand world, stored by field rather than by cell: the
// step reads a cell's type (and its update mark) far more often than anything
// else, so those live in dense one-byte planes that the scan, the walled-in
// test and the emptiness checks walk; the four counters a move rewrites sit
// together in a second array; the colour key and the sideways velocity, read
// only by the drawing and one movement rule, in planes of their own.
//
// For everyone else the grid still looks like a grid of `Particle` records:
// `particles(x, y)` on a const grid gives a `Particle` value, on a mutable one
// a `ParticleRef` whose members name the same fields and write through. Any
// mutable access (and assigning a whole grid) flags the cell for redrawing, so
// the drawing can recolour only the cells that changed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sandsim/ParticleObject.h"

namespace sandsmash {

// The counters a move, a creation or a deletion rewrites together.
struct ParticleCounters {
    int32_t framesWaited = 0;
    int32_t freshSpread = 0;
    int32_t lifeTime = 0;
    int32_t totalLifeTime = 0;
};

// `hasBeenUpdated` of a ParticleRef: reads and writes the mark plane as a bool.
class MarkRef {
public:
    explicit MarkRef(uint8_t& mark) : mark_(mark) {}
    operator bool() const { return mark_ != 0; }
    const MarkRef& operator=(bool value) const {
        mark_ = value ? 1 : 0;
        return *this;
    }
    const MarkRef& operator=(const MarkRef& other) const { return *this = static_cast<bool>(other); }

private:
    uint8_t& mark_;
};

// One cell of a mutable grid, field by field.
struct ParticleRef {
    uint8_t& type;
    MarkRef hasBeenUpdated;
    int8_t& fluidHVel;
    float& gradientColor;
    int32_t& framesWaited;
    int32_t& freshSpread;
    int32_t& lifeTime;
    int32_t& totalLifeTime;

    operator Particle() const {
        Particle p;
        p.type = type;
        p.hasBeenUpdated = hasBeenUpdated;
        p.fluidHVel = fluidHVel;
        p.gradientColor = gradientColor;
        p.framesWaited = framesWaited;
        p.freshSpread = freshSpread;
        p.lifeTime = lifeTime;
        p.totalLifeTime = totalLifeTime;
        return p;
    }
    const ParticleRef& operator=(const Particle& p) const {
        type = p.type;
        hasBeenUpdated = p.hasBeenUpdated;
        fluidHVel = p.fluidHVel;
        gradientColor = p.gradientColor;
        framesWaited = p.framesWaited;
        freshSpread = p.freshSpread;
        lifeTime = p.lifeTime;
        totalLifeTime = p.totalLifeTime;
        return *this;
    }
    const ParticleRef& operator=(const ParticleRef& other) const { return *this = static_cast<Particle>(other); }
};

class ParticleGrid {
public:
    ParticleGrid() = default;
    ParticleGrid(int width, int height)
        : width_(width),
          height_(height),
          types_(Cells() + kPad, 0),
          marks_(Cells() + kPad, 0),
          hvel_(Cells(), 0),
          keys_(Cells(), 0.0f),
          counters_(Cells()),
          changed_((Cells() + 63) / 64, ~uint64_t{0}) {}
    ParticleGrid(const ParticleGrid&) = default;
    // Every cell of an assigned grid counts as changed.
    ParticleGrid& operator=(const ParticleGrid& other) {
        if (this == &other) return *this;
        width_ = other.width_;
        height_ = other.height_;
        types_ = other.types_;
        marks_ = other.marks_;
        hvel_ = other.hvel_;
        keys_ = other.keys_;
        counters_ = other.counters_;
        changed_.assign((Cells() + 63) / 64, ~uint64_t{0});
        touched_ = true;
        mayWait_ = other.mayWait_;
        for (const ParticleCounters& c : counters_) mayWait_ = mayWait_ || c.framesWaited > 0;
        return *this;
    }

    int width() const { return width_; }
    int height() const { return height_; }
    size_t size() const { return Cells(); }
    bool empty() const { return Cells() == 0; }
    // The type and mark planes run this many bytes past the last cell (always 0),
    // so the scan may read 32 cells at once anywhere in the grid.
    static constexpr size_t kPad = 32;

    Particle operator()(int x, int y) const { return (*this)[Index(x, y)]; }
    ParticleRef operator()(int x, int y) { return (*this)[Index(x, y)]; }
    Particle operator[](size_t i) const {
        Particle p;
        p.type = types_[i];
        p.hasBeenUpdated = marks_[i] != 0;
        p.fluidHVel = hvel_[i];
        p.gradientColor = keys_[i];
        p.framesWaited = counters_[i].framesWaited;
        p.freshSpread = counters_[i].freshSpread;
        p.lifeTime = counters_[i].lifeTime;
        p.totalLifeTime = counters_[i].totalLifeTime;
        return p;
    }
    ParticleRef operator[](size_t i) {
        MarkChanged(i);
        touched_ = true;
        mayWait_ = true;
        ParticleCounters& c = counters_[i];
        return {types_[i],    MarkRef(marks_[i]), hvel_[i],   keys_[i],
                c.framesWaited, c.freshSpread,    c.lifeTime, c.totalLifeTime};
    }

    // Read-only walk over the cells as Particle values, row after row from the bottom.
    class ConstIterator {
    public:
        ConstIterator(const ParticleGrid* g, size_t i) : g_(g), i_(i) {}
        Particle operator*() const { return (*g_)[i_]; }
        ConstIterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator!=(const ConstIterator& o) const { return i_ != o.i_; }
        bool operator==(const ConstIterator& o) const { return i_ == o.i_; }

    private:
        const ParticleGrid* g_;
        size_t i_;
    };
    ConstIterator begin() const { return {this, 0}; }
    ConstIterator end() const { return {this, size()}; }

    size_t Index(int x, int y) const { return static_cast<size_t>(y) * static_cast<size_t>(width_) + x; }

    // ---- the planes, index y * width + x (for the step and the drawing) ----
    uint8_t* types() { return types_.data(); }
    const uint8_t* types() const { return types_.data(); }
    uint8_t* marks() { return marks_.data(); }  // hasBeenUpdated, 0 or 1
    const uint8_t* marks() const { return marks_.data(); }
    int8_t* fluidHVels() { return hvel_.data(); }
    const int8_t* fluidHVels() const { return hvel_.data(); }
    float* gradientColors() { return keys_.data(); }
    const float* gradientColors() const { return keys_.data(); }
    ParticleCounters* counters() { return counters_.data(); }
    const ParticleCounters* counters() const { return counters_.data(); }
    // One bit per cell (bit i % 64 of word i / 64): the cell changed since it was last drawn.
    uint64_t* changed() { return changed_.data(); }
    void MarkChanged(size_t i) { changed_[i >> 6] |= uint64_t{1} << (i & 63); }
    void MarkAllChanged() { std::fill(changed_.begin(), changed_.end(), ~uint64_t{0}); }
    // Whether cells were reached through a ParticleRef (or the grid assigned)
    // since the last call: then any field, the colour key too, may have changed.
    bool TakeTouched() {
        const bool touched = touched_;
        touched_ = false;
        return touched;
    }

    // False while no cell can have framesWaited above 0 for other reasons than
    // a material that waits: cells were only ever written by the world's own
    // operations since the grid was made (no field-by-field access, no copied
    // grid with waiting cells). The world adds the waiting materials.
    bool mayWait() const { return mayWait_; }

private:
    size_t Cells() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_); }

    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> types_;
    std::vector<uint8_t> marks_;
    std::vector<int8_t> hvel_;
    std::vector<float> keys_;
    std::vector<ParticleCounters> counters_;
    std::vector<uint64_t> changed_;
    bool touched_ = false;
    bool mayWait_ = false;
};

}  // namespace sandsmash
