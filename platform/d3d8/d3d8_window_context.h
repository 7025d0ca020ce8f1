// A GL context whose window framebuffer has exactly the depth and stencil bits a back buffer
// asks for, so that the device can draw straight into the window.
#pragma once

#include <SDL.h>

namespace d3d8 {

// Makes an OpenGL 3.3 core context on the window's X display whose framebuffer config has 8-bit
// RGBA, no multisampling, double buffering and exactly `depthBits` / `stencilBits`, and makes it
// current on the window (SDL_GL_MakeCurrent and SDL_GL_DeleteContext take it as their own).
// Null when the window is not an X11 window or no config matches; nothing is changed then.
SDL_GLContext CreateExactWindowContext(SDL_Window* window, int depthBits, int stencilBits);

}  // namespace d3d8
