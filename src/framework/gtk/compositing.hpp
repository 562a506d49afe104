#pragma once

// Whether webviews composite their pages through GL. On a software GL
// renderer (no GPU, as on most virtual machines and CI runners) WebKit's
// accelerated compositing delays the first paint after a load by some
// 650 ms, against some 30 ms with compositing off; where a GPU renders,
// WebKit keeps its own default.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework::gtk {

// `render_nodes`: the DRM render nodes this process may open;
// `libgl_always_software`: the value of LIBGL_ALWAYS_SOFTWARE, if set.
bool gpu_can_render(const std::vector<std::string>& render_nodes,
                    const std::optional<std::string_view>& libgl_always_software);

// The same question asked of this machine (/dev/dri and the environment).
bool gpu_can_render();

// Without a GPU, tells WebKit to hand pages' frames over in shared memory,
// so that it does not set up software GL in this process at its first
// context only to share frames that are then drawn without it (some 90 ms
// of start-up and a rendering thread per core). A setting the user made
// in the environment is kept. Call before GTK starts its threads.
void choose_frame_sharing(bool gpu_renders);

}  // namespace framework::gtk
