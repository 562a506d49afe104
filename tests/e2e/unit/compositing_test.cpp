/*
 * Checks gpu_can_render, which decides from the list of render nodes found and the
 * LIBGL_ALWAYS_SOFTWARE value whether the GPU can draw. Each Machine row carries both inputs and
 * the expected answer, and the name generator builds the case name from the node count and the
 * switch value.
 */
#include "framework/gtk/compositing.hpp"

#include <gtest/gtest.h>

#include "testing/param_names.hpp"

namespace framework::gtk {
namespace {

// libgl_always_software is nullopt when the variable is unset, which is a different case from an
// empty value.
struct Machine {
    std::vector<std::string> render_nodes;
    std::optional<std::string_view> libgl_always_software;
    bool gpu;
};

class GpuCanRender : public testing::TestWithParam<Machine> {};

// Only a render node lets a GPU draw, and Mesa's switch to software wins.
TEST_P(GpuCanRender, NeedsARenderNodeAndNoSoftwareSwitch) {
    const auto& machine = GetParam();
    EXPECT_EQ(gpu_can_render(machine.render_nodes, machine.libgl_always_software), machine.gpu)
        << machine.render_nodes.size() << " nodes, LIBGL_ALWAYS_SOFTWARE="
        << machine.libgl_always_software.value_or("(unset)");
}

const std::vector<std::string> kOneNode{"/dev/dri/renderD128"};

// The rows show the switch counts as on only for '1', 'true' in any case, 'yes' and 'y'; '0',
// 'false', an empty value and '2' leave a GPU with a node usable, and with no node the answer is
// false whatever the switch says.
INSTANTIATE_TEST_SUITE_P(Machines, GpuCanRender,
                         testing::Values(Machine{{}, std::nullopt, false},
                                         Machine{{}, "0", false},
                                         Machine{kOneNode, std::nullopt, true},
                                         Machine{{"/dev/dri/renderD128", "/dev/dri/renderD129"}, std::nullopt, true},
                                         Machine{kOneNode, "1", false},
                                         Machine{kOneNode, "true", false},
                                         Machine{kOneNode, "TRUE", false},
                                         Machine{kOneNode, "yes", false},
                                         Machine{kOneNode, "y", false},
                                         Machine{kOneNode, "0", true},
                                         Machine{kOneNode, "false", true},
                                         Machine{kOneNode, "", true},
                                         Machine{kOneNode, "2", true}),
                         [](const testing::TestParamInfo<Machine>& info) {
                             const auto& software = info.param.libgl_always_software;
                             // Names read like nodes_1_software_unset; a set value is passed
                             // through param_names::readable before it is joined into the name.
                             return "nodes_" + std::to_string(info.param.render_nodes.size()) + "_software_" +
                                    (software ? param_names::readable(*software) : "unset");
                         });

}  // namespace
}  // namespace framework::gtk
