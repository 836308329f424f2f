// The cells of a falling-sand world, stored by field rather than by cell: the
// step reads a cell's type (and its update mark) far more often than anything
// else, so those live in dense one-byte planes that the scan, the walled-in
// test and the emptiness checks walk; the four counters a move rewrites sit
// together in a second array, in 16 bits each while every value fits; the
// colour key and the sideways velocity, read only by the drawing and one
// movement rule, in planes of their own. That is 15.1 bytes per cell (23.1
// with 32-bit counters): large worlds are bound by memory traffic.
//
// For everyone else the grid still looks like a grid of `Particle` records:
// `particles(x, y)` on a const grid gives a `Particle` value, on a mutable one
// a `ParticleRef` whose members name the same fields and write through (a
// counter too wide for 16 bits widens the grid's counters, keeping every
// value). Any mutable access (and assigning a whole grid) flags the cell for
// redrawing, so the drawing can recolour only the cells that changed.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sandsim/ParticleObject.h"

namespace sandsmash {

// The counters a move, a creation or a deletion rewrites together, side by
// side (a move writes all four of two cells). A grid keeps them in 16 bits
// while every value fits, which halves the bytes a move writes, and in 32
// bits for good once one does not (ParticleGrid::WidenCounters).
template <class T>
struct CounterSet {
    T framesWaited = 0;
    T freshSpread = 0;
    T lifeTime = 0;
    T totalLifeTime = 0;
};
using ParticleCounters = CounterSet<int32_t>;
using CompactCounters = CounterSet<int16_t>;
inline ParticleCounters Widened(const CompactCounters& c) {
    return {c.framesWaited, c.freshSpread, c.lifeTime, c.totalLifeTime};
}

enum class CounterField : uint8_t { FramesWaited, FreshSpread, LifeTime, TotalLifeTime };

class ParticleGrid;

namespace counter_fields {
template <class C>
void Copy(const C& c, Particle& p) {
    p.framesWaited = c.framesWaited;
    p.freshSpread = c.freshSpread;
    p.lifeTime = c.lifeTime;
    p.totalLifeTime = c.totalLifeTime;
}
template <class C>
auto& Field(C& c, CounterField f) {
    switch (f) {
        case CounterField::FramesWaited: return c.framesWaited;
        case CounterField::FreshSpread: return c.freshSpread;
        case CounterField::LifeTime: return c.lifeTime;
        default: return c.totalLifeTime;
    }
}
}  // namespace counter_fields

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

// A counter of a ParticleRef, read and written as a 32-bit value whatever the
// grid stores (a value too wide for 16 bits widens the grid's counters).
class CounterRef {
public:
    CounterRef(ParticleGrid& grid, size_t index, CounterField field) : grid_(grid), index_(index), field_(field) {}
    CounterRef(const CounterRef&) = default;
    inline operator int32_t() const;
    inline const CounterRef& operator=(int32_t value) const;
    const CounterRef& operator=(const CounterRef& other) const { return *this = static_cast<int32_t>(other); }

private:
    ParticleGrid& grid_;
    size_t index_;
    CounterField field_;
};

// One cell of a mutable grid, field by field.
struct ParticleRef {
    uint8_t& type;
    MarkRef hasBeenUpdated;
    int8_t& fluidHVel;
    float& gradientColor;
    CounterRef framesWaited;
    CounterRef freshSpread;
    CounterRef lifeTime;
    CounterRef totalLifeTime;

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
          compact_(Cells()),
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
        compact_ = other.compact_;
        wide_ = other.wide_;
        isWide_ = other.isWide_;
        changed_.assign((Cells() + 63) / 64, ~uint64_t{0});
        touched_ = true;
        mayWait_ = other.mayWait_;
        // The other grid's planes may have been written directly.
        freshFloor_ = 0;
        const auto scan = [this](const auto& counters) {
            for (const auto& c : counters) {
                mayWait_ = mayWait_ || c.framesWaited > 0;
                freshFloor_ = std::min<int32_t>(freshFloor_, c.freshSpread);
            }
        };
        if (isWide_)
            scan(wide_);
        else
            scan(compact_);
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
        if (isWide_)
            counter_fields::Copy(wide_[i], p);
        else
            counter_fields::Copy(compact_[i], p);
        return p;
    }
    ParticleRef operator[](size_t i) {
        MarkChanged(i);
        touched_ = true;
        mayWait_ = true;
        return {types_[i],
                MarkRef(marks_[i]),
                hvel_[i],
                keys_[i],
                CounterRef(*this, i, CounterField::FramesWaited),
                CounterRef(*this, i, CounterField::FreshSpread),
                CounterRef(*this, i, CounterField::LifeTime),
                CounterRef(*this, i, CounterField::TotalLifeTime)};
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
    // The counters: CompactCounters while countersWide() is false, else
    // ParticleCounters (the other array is empty). Writers of the compact
    // array store only values that fit in 16 bits.
    bool countersWide() const { return isWide_; }
    CompactCounters* compactCounters() { return compact_.data(); }
    const CompactCounters* compactCounters() const { return compact_.data(); }
    ParticleCounters* wideCounters() { return wide_.data(); }
    const ParticleCounters* wideCounters() const { return wide_.data(); }
    template <class C>
    C* countersAs() {
        if constexpr (sizeof(C) == sizeof(CompactCounters))
            return compact_.data();
        else
            return wide_.data();
    }
    // The counters in 32 bits from now on, every value kept (allocates: never
    // called during a step's scan).
    void WidenCounters() {
        if (isWide_) return;
        wide_.resize(compact_.size());
        for (size_t i = 0; i < compact_.size(); ++i) wide_[i] = Widened(compact_[i]);
        std::vector<CompactCounters>().swap(compact_);
        isWide_ = true;
    }
    static constexpr bool FitsCompact(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

    // A counter by name, as ParticleRef reads and writes it.
    int32_t Counter(size_t i, CounterField f) const {
        return isWide_ ? counter_fields::Field(wide_[i], f) : counter_fields::Field(compact_[i], f);
    }
    void SetCounter(size_t i, CounterField f, int32_t v) {
        if (!isWide_ && !FitsCompact(v)) WidenCounters();
        if (f == CounterField::FreshSpread) LowerFreshFloor(v);
        if (isWide_)
            counter_fields::Field(wide_[i], f) = v;
        else
            counter_fields::Field(compact_[i], f) = static_cast<int16_t>(v);
    }

    // Freshness is the one counter that falls without a floor (a spreading
    // mover's, one per step it moves), so the world widens the counters before
    // it could leave 16 bits: it keeps this bound on every cell's freshSpread,
    // which writers outside the step lower and the step lowers by one.
    int32_t freshFloor() const { return freshFloor_; }
    void LowerFreshFloor(int32_t v) { freshFloor_ = std::min(freshFloor_, v); }
    // The bound made exact (reads every cell).
    void RecomputeFreshFloor() {
        freshFloor_ = 0;
        if (isWide_)
            for (const ParticleCounters& c : wide_) freshFloor_ = std::min(freshFloor_, c.freshSpread);
        else
            for (const CompactCounters& c : compact_) freshFloor_ = std::min<int32_t>(freshFloor_, c.freshSpread);
    }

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
    std::vector<CompactCounters> compact_;
    std::vector<ParticleCounters> wide_;
    bool isWide_ = false;
    int32_t freshFloor_ = 0;
    std::vector<uint64_t> changed_;
    bool touched_ = false;
    bool mayWait_ = false;
};

inline CounterRef::operator int32_t() const { return grid_.Counter(index_, field_); }
inline const CounterRef& CounterRef::operator=(int32_t value) const {
    grid_.SetCounter(index_, field_, value);
    return *this;
}

}  // namespace sandsmash
