#pragma once
// Which scene graph composes the windows. Without a GPU, OpenGL is Mesa's software renderer, and
// every frame of a window then goes through it: the web view's compositor draws into GL textures
// and Qt Quick draws those again, on the CPU, several times over what composing in memory costs.
// There the windows and the web view compose in software; with a real GPU Qt's default stays.
// The user's own choice of scene graph (QT_QUICK_BACKEND, its older name QMLSCENE_DEVICE, or an
// RHI backend in QSG_RHI_BACKEND) is never overridden, and the platform (QT_QPA_PLATFORM) is
// never touched.

#include <optional>
#include <string>
#include <string_view>

namespace quorin::shell {

enum class SceneGraph { qt_default, software };

// True for the renderer names of OpenGL drivers that run on the CPU (Mesa's llvmpipe, softpipe
// and swrast, the last named "Software Rasterizer").
bool is_software_renderer(std::string_view gl_renderer);

// The scene graph to ask for: none when the user chose one; software when OpenGL runs on the CPU
// or no OpenGL context could be made (`gl_renderer` empty), else Qt's default.
std::optional<SceneGraph> choose_scene_graph(bool user_chose,
                                             const std::optional<std::string>& gl_renderer);

// Reads the facts and applies the choice. Call after the QApplication is made and before any
// window or web view exists (the web engine reads the scene graph when it starts).
void apply_scene_graph();

}  // namespace quorin::shell
