/*
 * Checks choose_rendering for all four combinations of render node and user-set renderer.
 */
#include "rendering.h"

#include <gtest/gtest.h>

namespace tallyvane {
namespace {

TEST(Rendering, SoftwareOnlyMachinesDrawWithCairoAndWithoutCompositing) {
  struct Case {
    bool gpu, user_renderer;
    bool cairo, compositing;
  };
  // Without a GPU, compositing is off in both rows; only cairo for the window depends on whether
  // the user already chose a renderer.
  const Case cases[] = {
      {true, false, false, true},
      {true, true, false, true},
      {false, false, true, false},
      {false, true, false, false},  // the user's GSK_RENDERER wins for the window
  };
  for (const auto& c : cases) {
    const RenderingChoice choice = choose_rendering(c.gpu, c.user_renderer);
    EXPECT_EQ(choice.cairo_window_renderer, c.cairo) << c.gpu << c.user_renderer;
    EXPECT_EQ(choice.accelerated_compositing, c.compositing) << c.gpu << c.user_renderer;
  }
}

}  // namespace
}  // namespace tallyvane
