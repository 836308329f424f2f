// CreateParticleCollider: outlines of groups of falling-sand materials. Every
// few physics steps it derives, per group, a filtered copy of the group's cells
// (short isolated runs dropped: IgnoreParticles) and the outline of the group's
// live cells as loose line segments found by marching squares. The segments of
// the first group are what the contour debug overlay draws; nothing else reads
// the segments or the filtered grid, and the collider reference of a group is
// only held.
//
// Segment points are in the component's object space as the tool computes
// them: with the object's local scale (sx, sy) equal to the simulation's
// pixels per unit, a cell is one unit and the grid's centre is the origin.
#pragma once

#include <cstdint>
#include <vector>

#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "sandsim/Grid.h"

namespace sandsmash {

class ParticleLogic;
class ParticleObject;

struct ParticleColliderGroup {
    std::vector<ParticleObject*> particleObjects;  // a cell whose type is any of theirs is in the group
    uint8_t minNeighbors = 1;                      // run filter threshold; 0 turns the filter off
    Handle<Component> outputCollider;              // the group's 2D polygon collider; held, not written
    Grid<uint8_t> outputParticles;                 // filtered copy: a type per cell, 0 for none
};

struct PointOutput {
    std::vector<Vec2> points;  // pairs (0-1, 2-3, ...) are the ends of one segment
};

class CreateParticleCollider : public Component {
public:
    Handle<ParticleLogic> particleLogic;
    std::vector<PointOutput> pointOutputs;  // one per group, made before the first frame
    std::vector<ParticleColliderGroup> groups;
    int32_t skipPhysicsFrames = 0;
    int32_t framesSkiped = 0;

    void Start() override;
    void FixedUpdate() override;

    void IgnoreParticles(ParticleColliderGroup& g);
    void MarchingSquares(const ParticleColliderGroup& g, int index);
    bool CheckForParticleInGroup(int x, int y, const ParticleColliderGroup& g) const;
    // c0 + 2 c1 + 4 c2 + 8 c3: the marching-squares case of one square.
    static int BinaryStateConverter(bool c0, bool c1, bool c2, bool c3) {
        return (c0 ? 1 : 0) + (c1 ? 2 : 0) + (c2 ? 4 : 0) + (c3 ? 8 : 0);
    }

    // Runs that happened so far (for the overlay and tests).
    int64_t runCount() const { return runs_; }

    const char* TypeName() const override { return "CreateParticleCollider"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    void Run(ParticleLogic& logic);
    int64_t runs_ = 0;
    // The run filter's marks, kept between runs so a run allocates nothing.
    std::vector<uint8_t> horizontal_, vertical_;
};

}  // namespace sandsmash
