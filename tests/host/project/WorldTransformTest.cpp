// A layer's place in the world is kept for the time it was worked out at, until its composition
// changes: whatever changes a layer's streams or parents, or its parents', gives the place anew.

#include "support/ThreadTime.h"

#include "BrimlowHost/project/Project.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace brimlow::host;

AEGP_StreamVal2 AtX(double x)
{
    AEGP_StreamVal2 value{};
    value.three_d = {x, 50.0, 0.0};
    return value;
}

Stream& Position(Layer& layer)
{
    return *layer.GetStream(AEGP_LayerStream_POSITION);
}

// A child under a parent under a grandparent, and another layer: nulls of a 100 x 100 composition,
// whose anchor (50, 50) each layer's position moves away from.
struct Rig {
    Rig()
    {
        parent.SetParent(&grandparent);
        child.SetParent(&parent);
        Position(grandparent).SetValue(AtX(150.0)); // 100 to the right
        Position(parent).SetValue(AtX(60.0));       // 10
        Position(child).SetValue(AtX(51.0));        // 1
        Position(other).SetValue(AtX(1050.0));      // 1,000
    }

    double ChildX(double seconds) const { return child.GetLayerToWorld(seconds).mat[3][0]; }

    Project project;
    Comp& comp = project.AddComp("C", 100, 100);
    Layer& grandparent = project.AddNullLayer(comp, "Grandparent", 10.0);
    Layer& parent = project.AddNullLayer(comp, "Parent", 10.0);
    Layer& child = project.AddNullLayer(comp, "Child", 10.0);
    Layer& other = project.AddNullLayer(comp, "Other", 10.0);
};

TEST(WorldTransform, AChangeOfTheLayerOrItsParentsGivesItsPlaceAnew)
{
    const struct {
        const char* name;
        std::function<void(Rig&)> prepare; // before the place is first asked at 1 s
        double before;                     // the child's x at 1 s
        std::function<void(Rig&)> change;
        double after;
    } rows[] = {
        {"its parent's position is set", nullptr, 111.0,
         [](Rig& rig) { Position(rig.parent).SetValue(AtX(70.0)); }, 121.0},
        {"its own position is set", nullptr, 111.0, [](Rig& rig) { Position(rig.child).SetValue(AtX(52.0)); }, 112.0},
        {"a keyframe of its grandparent's position at the time", nullptr, 111.0,
         [](Rig& rig) { Position(rig.grandparent).SetKeyframe(1.0, AtX(250.0)); }, 211.0},
        {"its grandparent's keyframes are cleared",
         [](Rig& rig) { Position(rig.grandparent).SetKeyframe(0.0, AtX(350.0)); }, 311.0,
         [](Rig& rig) { Position(rig.grandparent).ClearKeyframes(); }, 111.0},
        {"it is given another parent", nullptr, 111.0, [](Rig& rig) { rig.child.SetParent(&rig.other); }, 1001.0},
        {"its parent is given another parent", nullptr, 111.0, [](Rig& rig) { rig.parent.SetParent(&rig.other); },
         1011.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        if (row.prepare)
            row.prepare(rig);
        EXPECT_DOUBLE_EQ(rig.ChildX(1.0), row.before);
        EXPECT_DOUBLE_EQ(rig.ChildX(1.0), row.before) << "kept";
        row.change(rig);
        EXPECT_DOUBLE_EQ(rig.ChildX(1.0), row.after);
    }
}

// Asked at another time, a place is worked out for that time, its parents' too.
TEST(WorldTransform, APlaceIsKeptForTheTimeItWasAskedAt)
{
    Rig rig;
    Position(rig.parent).SetKeyframe(0.0, AtX(60.0));
    Position(rig.parent).SetKeyframe(2.0, AtX(80.0));
    EXPECT_DOUBLE_EQ(rig.ChildX(1.0), 121.0);
    EXPECT_DOUBLE_EQ(rig.parent.GetLayerToWorld(2.0).mat[3][0], 130.0);
    EXPECT_DOUBLE_EQ(rig.ChildX(2.0), 131.0);
    EXPECT_DOUBLE_EQ(rig.ChildX(1.0), 121.0);
}

// Layers under a chain of parents as deep as the composition find their places at a time in time in
// proportion to the layers, also where several frames drawn at once ask at their own times in
// turn: each layer keeps its place at each of a few times.
TEST(WorldTransform, PlacesUnderALongChainAreFoundInTimeInProportionToTheLayers)
{
    constexpr size_t kSmall = 125;
    constexpr size_t kLarge = brimlow::test::kSizesRatio * kSmall;
    for (const int times : {1, 4}) {
        SCOPED_TRACE(std::to_string(times) + " times at once");
        Project project;
        Comp& comp = project.AddComp("C", 100, 100);
        Layer* top = nullptr;    // of the chain: new nulls go above it
        Layer* bottom = nullptr; // of the chain: the children's parent
        std::vector<Layer*> children;
        double frame = 0.0;
        const auto timeToPlace = [&](size_t layers) {
            while (children.size() < layers) {
                Layer& null = project.AddNullLayer(comp, "Null", 10.0);
                if (top != nullptr)
                    top->SetParent(&null);
                top = &null;
                bottom = bottom != nullptr ? bottom : &null;
                children.push_back(&project.AddNullLayer(comp, "Child", 10.0));
                children.back()->SetParent(bottom);
            }
            return brimlow::test::LeastThreadSeconds([&] {
                frame += 1.0;
                for (Layer* child : children)
                    for (int time = 0; time < times; ++time)
                        child->GetLayerToWorld(frame + time * 0.01);
            });
        };
        const double small = timeToPlace(kSmall);
        const double large = timeToPlace(kLarge);
        EXPECT_LT(brimlow::test::GrowthPerUnit(kSmall, small, kLarge, large),
                  brimlow::test::kMostGrowthInProportion)
            << small * 1e3 << " ms for " << kSmall << ", " << large * 1e3 << " ms for " << kLarge;
    }
}

} // namespace
