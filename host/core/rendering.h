// How the window and the page are drawn. Where the machine has no GPU that
// Mesa can use (no accessible DRM render node), OpenGL is Mesa's software
// rasteriser: there GTK's OpenGL renderer and WebKit's accelerated compositing
// cost much memory and start-up time and draw no faster, so the window is
// drawn with cairo and the page without accelerated compositing. WebGL keeps
// working either way (WebKit renders it offscreen and copies the picture).
// With a GPU both stay on the platform's defaults.
#pragma once

namespace tallyvane {

struct RenderingChoice {
  bool cairo_window_renderer;    // GSK_RENDERER=cairo for this process's windows
  bool accelerated_compositing;  // WebKit's hardware acceleration policy left at its default
};

// gpu_render_node: a DRM render node this process may open exists.
// renderer_chosen_by_user: GSK_RENDERER is already set; it is respected.
RenderingChoice choose_rendering(bool gpu_render_node, bool renderer_chosen_by_user);

}  // namespace tallyvane
