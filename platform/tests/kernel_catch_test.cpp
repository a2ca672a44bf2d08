// Recovery points: Catch and Throw between nested points, and the OnThrow guard that restores state
// only when a Throw passes through its scope.
#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/catch.h"

namespace {

TEST(CatchTest, ACatchReturnsZeroOrTheCodeOfAThrowAimedAtIt) {
  CATCHBUF point;
  EXPECT_EQ(Catch(point, [] {}), 0);
  EXPECT_EQ(Catch(point, [&] { Throw(&point, 4218); }), 4218);
  EXPECT_EQ(Catch(point, [&] { Throw(&point, 0); }), 1);  // a code of 0 arrives as 1
  EXPECT_EQ(point.depth, 0);
}

// A Throw aimed at the outer point passes through the inner Catch; each scope keeps its depth.
TEST(CatchTest, AThrowPassesThroughPointsThatAreNotItsTarget) {
  CATCHBUF outer;
  CATCHBUF inner;
  int innerCode = -1;
  int depthInside = 0;
  int outerCode = Catch(outer, [&] {
    innerCode = Catch(inner, [&] {
      depthInside = inner.depth + outer.depth;
      Throw(&outer, 9);
    });
  });
  EXPECT_EQ(outerCode, 9);
  EXPECT_EQ(innerCode, -1);  // the inner Catch never returned
  EXPECT_EQ(depthInside, 2);
  EXPECT_EQ(inner.depth, 0);
  EXPECT_EQ(outer.depth, 0);
}

TEST(CatchTest, OnThrowRestoresOnlyWhenUnwinding) {
  CATCHBUF point;
  std::vector<int> restored;
  Catch(point, [&] {
    OnThrow keep([&] { restored.push_back(1); });
  });
  EXPECT_TRUE(restored.empty());
  Catch(point, [&] {
    OnThrow first([&] { restored.push_back(1); });
    OnThrow second([&] { restored.push_back(2); });
    Throw(&point, 3);
  });
  EXPECT_EQ(restored, (std::vector<int>{2, 1}));  // innermost first
}

// A scope that begins while another Throw is already unwinding (in a destructor) and ends normally
// is not taken for one that a Throw left.
struct RunsAScopeWhenDestroyed {
  std::vector<int>* restored;
  ~RunsAScopeWhenDestroyed() {
    OnThrow inner([this] { restored->push_back(9); });
  }
};

TEST(CatchTest, OnThrowInsideADestructorDuringUnwindingIsNotFooled) {
  CATCHBUF point;
  std::vector<int> restored;
  int code = Catch(point, [&] {
    OnThrow outer([&] { restored.push_back(1); });
    RunsAScopeWhenDestroyed scope{&restored};
    Throw(&point, 5);
  });
  EXPECT_EQ(code, 5);
  EXPECT_EQ(restored, std::vector<int>{1});
}

TEST(CatchTest, AThrowToAPointThatIsNotRunningTerminates) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CATCHBUF idle;
  EXPECT_DEATH(Throw(&idle, 2), "not running");
}

}  // namespace
