/*
 * Without a render node, compositing goes off and cairo applies unless user-chosen.
 */
#include "rendering.h"

namespace tallyvane {

RenderingChoice choose_rendering(bool gpu_render_node, bool renderer_chosen_by_user) {
  if (gpu_render_node) return {false, true};
  return {!renderer_chosen_by_user, false};
}

}  // namespace tallyvane
