// Kept apart from the device: the X and GLX headers define names (None, Bool, Status) that
// clash with the Direct3D side.
#include "d3d8_window_context.h"

#include <SDL_syswm.h>
#include <epoxy/glx.h>

namespace d3d8 {
namespace {

int Attribute(Display* display, GLXFBConfig config, int attribute) {
  int value = 0;
  glXGetFBConfigAttrib(display, config, attribute, &value);
  return value;
}

// A failed context creation raises an X error; without a handler of our own Xlib ends the
// process on it.
bool g_xError = false;
int NoteXError(Display*, XErrorEvent*) {
  g_xError = true;
  return 0;
}

// The config that fits: exact colour, depth and stencil bits and the window's X depth, which
// the driver's image transfers to the window use. Configs without a caveat come first.
GLXFBConfig ChooseConfig(Display* display, int screen, int windowDepth, int depthBits, int stencilBits) {
  int count = 0;
  GLXFBConfig* configs = glXGetFBConfigs(display, screen, &count);
  if (!configs) return nullptr;
  GLXFBConfig chosen = nullptr;
  bool chosenSlow = true;
  for (int i = 0; i < count; ++i) {
    const GLXFBConfig c = configs[i];
    if (!(Attribute(display, c, GLX_RENDER_TYPE) & GLX_RGBA_BIT) ||
        !(Attribute(display, c, GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) ||
        !Attribute(display, c, GLX_DOUBLEBUFFER) || Attribute(display, c, GLX_STEREO) ||
        Attribute(display, c, GLX_SAMPLE_BUFFERS) != 0 || Attribute(display, c, GLX_RED_SIZE) != 8 ||
        Attribute(display, c, GLX_GREEN_SIZE) != 8 || Attribute(display, c, GLX_BLUE_SIZE) != 8 ||
        Attribute(display, c, GLX_ALPHA_SIZE) != 8 || Attribute(display, c, GLX_DEPTH_SIZE) != depthBits ||
        Attribute(display, c, GLX_STENCIL_SIZE) != stencilBits)
      continue;
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, c);
    if (!visual) continue;
    const bool sameDepth = visual->depth == windowDepth;
    XFree(visual);
    if (!sameDepth) continue;
    const bool slow = Attribute(display, c, GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG;
    if (!chosen || (chosenSlow && !slow)) chosen = c, chosenSlow = slow;
  }
  XFree(configs);
  return chosen;
}

}  // namespace

SDL_GLContext CreateExactWindowContext(SDL_Window* window, int depthBits, int stencilBits) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  Display* display = info.info.x11.display;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) return nullptr;
  if (!epoxy_has_glx_extension(display, XScreenNumberOfScreen(attributes.screen), "GLX_ARB_create_context_profile"))
    return nullptr;
  const GLXFBConfig config = ChooseConfig(display, XScreenNumberOfScreen(attributes.screen),
                                          attributes.depth, depthBits, stencilBits);
  if (!config) return nullptr;
  const int contextAttributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 3,
                                   GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
  XSync(display, False);
  g_xError = false;
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(NoteXError);
  GLXContext context = glXCreateContextAttribsARB(display, config, nullptr, True, contextAttributes);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (g_xError && context) {
    glXDestroyContext(display, context);
    context = nullptr;
  }
  if (!context) return nullptr;
  // SDL's context handle on X11 is the GLX context itself.
  if (SDL_GL_MakeCurrent(window, context) != 0) {
    glXDestroyContext(display, context);
    return nullptr;
  }
  return context;
}

}  // namespace d3d8
