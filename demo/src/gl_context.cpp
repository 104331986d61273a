/*
 * Opens an EGL display without a window system, creates an OpenGL context on it and makes that
 * context current on the calling thread. The constructor's steps build on each other: find the
 * display, initialise it, select the API, pick a config, create the context, bind it. A failed
 * step throws, and OpenGL objects made while the context is current must be deleted before this
 * object is destroyed.
 */
#include "gl_context.hpp"

#include "gl.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace demo {
namespace {

// eglGetError describes the latest EGL call on this thread, so call this right after the failing
// step, before any other EGL call.
[[noreturn]] void fail(const char* step) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", unsigned(eglGetError()));
    throw std::runtime_error(std::string("EGL: ") + step + " failed (error " + code +
                             "); is Mesa's EGL installed (scripts/install.sh demo)?");
}

EGLDisplay surfaceless_display() {
    // Querying with EGL_NO_DISPLAY lists the extensions that exist before any display does. The
    // result is null where EGL does not support that query.
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!extensions || !std::strstr(extensions, "EGL_MESA_platform_surfaceless"))
        throw std::runtime_error("EGL: the surfaceless platform (EGL_MESA_platform_surfaceless) is missing; "
                                 "install Mesa's EGL (scripts/install.sh demo)");
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display) fail("eglGetProcAddress(eglGetPlatformDisplayEXT)");
    EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) fail("eglGetPlatformDisplayEXT(surfaceless)");
    return display;
}

EGLConfig desktop_gl_config(EGLDisplay display) {
    // EGL_SURFACE_TYPE would default to window support if left out, which a display without
    // windows need not offer. The colour sizes are minimums.
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                 EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &found) || found == 0) fail("eglChooseConfig");
    return config;
}

EGLContext core_context(EGLDisplay display, EGLConfig config) {
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) fail("eglCreateContext(OpenGL 3.3 core)");
    return context;
}

}  // namespace

gl_context::gl_context() {
    EGLDisplay display = surfaceless_display();
    if (!eglInitialize(display, nullptr, nullptr)) fail("eglInitialize");
    display_ = display;
    try {
        // The API selection is per thread and starts as OpenGL ES, so it must come before
        // eglCreateContext.
        if (!eglBindAPI(EGL_OPENGL_API)) fail("eglBindAPI(OpenGL)");
        EGLContext context = core_context(display, desktop_gl_config(display));
        context_ = context;
        if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) fail("eglMakeCurrent");
    } catch (...) {
        // The destructor does not run when a constructor throws, so the context, if it was
        // created, and the display are released here.
        if (context_) eglDestroyContext(display, context_);
        eglTerminate(display);
        throw;
    }
}

gl_context::~gl_context() {
    // Destroying a context that is still current is deferred until it is released, so it is
    // released first.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglTerminate(display_);
}

std::string gl_context::renderer() const {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name ? name : "unknown";
}

}  // namespace demo
