#include "shell/scene_graph.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace quorin::shell {
namespace {

bool contains_ignoring_case(std::string_view text, std::string_view part) {
  auto lower = [](unsigned char c) { return std::tolower(c); };
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

bool user_chose_scene_graph() {
  for (const char* name : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// The renderer name of the OpenGL that Qt would compose with, from a context of its own made
// current for the moment; nothing when there is no OpenGL to be had.
std::optional<std::string> gl_renderer() {
  QOpenGLContext context;
  if (!context.create()) return std::nullopt;
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return std::nullopt;
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  std::optional<std::string> renderer;
  if (name != nullptr) renderer = name;
  context.doneCurrent();
  return renderer;
}

}  // namespace

bool is_software_renderer(std::string_view gl_renderer) {
  for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (contains_ignoring_case(gl_renderer, name)) return true;
  return false;
}

std::optional<SceneGraph> choose_scene_graph(bool user_chose,
                                             const std::optional<std::string>& gl_renderer) {
  if (user_chose) return std::nullopt;
  if (!gl_renderer || gl_renderer->empty() || is_software_renderer(*gl_renderer))
    return SceneGraph::software;
  return SceneGraph::qt_default;
}

void apply_scene_graph() {
  const bool user_chose = user_chose_scene_graph();
  auto choice = choose_scene_graph(user_chose, user_chose ? std::nullopt : gl_renderer());
  // The web engine sees the software scene graph and composes its pages in memory too.
  if (choice == SceneGraph::software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace quorin::shell
