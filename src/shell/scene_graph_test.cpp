// Which scene graph the windows get for the OpenGL at hand.
#include "shell/scene_graph.h"

#include <gtest/gtest.h>

namespace quorin::shell {
namespace {

// Feeds renderer names straight to choose_scene_graph, so the test needs neither a window nor an
// OpenGL context.
TEST(SceneGraph, ComposesInSoftwareWhereOpenGlRunsOnTheCpuOrIsMissing) {
  struct Case {
    const char* what;
    bool user_chose;
    // No value means no context could be made, an empty string a context without a name; both lead
    // to software.
    std::optional<std::string> renderer;
    // No value means that no scene graph is asked for, because the user chose.
    std::optional<SceneGraph> chosen;
  };
  // The AMD name contains "LLVM" but not "llvmpipe", so it guards against matching on too short a
  // part.
  const Case cases[] = {
      {"Mesa's llvmpipe", false, "llvmpipe (LLVM 15.0.6, 256 bits)", SceneGraph::software},
      {"Mesa's softpipe", false, "softpipe", SceneGraph::software},
      {"Mesa's classic swrast", false, "Software Rasterizer", SceneGraph::software},
      {"swrast in another case", false, "SWRAST", SceneGraph::software},
      {"an Intel GPU", false, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", SceneGraph::qt_default},
      {"an AMD GPU", false, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)",
       SceneGraph::qt_default},
      {"virgl in a virtual machine, a GPU of the host", false, "virgl", SceneGraph::qt_default},
      {"no OpenGL context at all", false, std::nullopt, SceneGraph::software},
      {"a context with no renderer name", false, "", SceneGraph::software},
      {"the user chose, on llvmpipe", true, "llvmpipe (LLVM 15.0.6, 256 bits)", std::nullopt},
      {"the user chose, without OpenGL", true, std::nullopt, std::nullopt},
  };
  // EXPECT_EQ lets the remaining rows run after a failure, and what names the row that failed.
  for (const Case& c : cases)
    EXPECT_EQ(choose_scene_graph(c.user_chose, c.renderer), c.chosen) << c.what;
}

}  // namespace
}  // namespace quorin::shell
