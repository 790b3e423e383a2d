/*
 * Gives the renderer a GLES context with no window, drawing into a framebuffer object made of
 * renderbuffers. open goes from display to config to context to framebuffers, and close undoes
 * this from whatever members are set, so it also cleans up after an open that failed halfway. With
 * multisampling there is a second, single-sample framebuffer, and read_pixels resolves into it
 * before reading. The GL work relies on the context open made current, so it has to happen on the
 * same thread.
 */
#include "app/egl_backend.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>

#include "app/render/screenshot.hpp"

namespace lw {

std::unique_ptr<Backend> make_egl_backend() { return std::make_unique<EglBackend>(); }

// close does nothing harmful on a backend that was never opened or is already closed, so no check
// is needed here.
EglBackend::~EglBackend() { close(); }

namespace {

// Matches whole names in a space-separated list. A plain strstr would find EGL_EXT_platform inside
// EGL_EXT_platform_base, but here the underscore after the match rejects it and the search goes
// on. A null list, which EGL returns when it cannot answer the query, counts as having no
// extensions.
bool has_extension(const char* list, const char* name) {
  if (!list) return false;
  const std::size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

}  // namespace

bool EglBackend::open(const WindowConfig& config, std::string& error) {
  // Lets open be called again on an open backend without leaking the earlier context and
  // framebuffers.
  close();
  // Asking with EGL_NO_DISPLAY gives the client extensions, which can be queried before any
  // display exists.
  const char* client_ext = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!has_extension(client_ext, "EGL_MESA_platform_surfaceless")) {
    error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless): install Mesa's "
            "EGL (Debian libegl-mesa0, libgl1-mesa-dri) or render in a window under Xvfb";
    return false;
  }
  auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_platform_display) {
    error = "EGL lacks eglGetPlatformDisplayEXT; cannot open the surfaceless platform";
    return false;
  }
  EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                                            nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
    error = "cannot initialise the EGL surfaceless display";
    return false;
  }
  // From here on each failure has to call close, which finds what to release through display_ and
  // context_. The earlier returns had nothing stored yet.
  display_ = display;
  // Without a surface the context still needs a config; Mesa only offers pbuffer-capable ones.
  const EGLint config_attrs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                 EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                 EGL_NONE};
  EGLConfig egl_config = nullptr;
  EGLint count = 0;
  // eglChooseConfig can succeed with no match at all, so the count is checked as well.
  if (!eglChooseConfig(display, config_attrs, &egl_config, 1, &count) || count < 1) {
    error = "EGL offers no GLES 3 config on the surfaceless platform";
    close();
    return false;
  }
  // Has to come before eglCreateContext, which creates a context for the API bound at that moment.
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    error = "EGL cannot bind the OpenGL ES API";
    close();
    return false;
  }
  const EGLint context_attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                  EGL_NONE};
  EGLContext ctx = eglCreateContext(display, egl_config, EGL_NO_CONTEXT, context_attrs);
  if (ctx == EGL_NO_CONTEXT) {
    error = "EGL cannot create an OpenGL ES 3.0 context";
    close();
    return false;
  }
  // Stored before it is made current, so that close can destroy it if that step fails.
  context_ = ctx;
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
    error = "EGL cannot make the context current without a surface "
            "(EGL_KHR_surfaceless_context missing?)";
    close();
    return false;
  }
  width_ = std::max(config.width, 1);
  height_ = std::max(config.height, 1);
  samples_ = std::max(config.msaa_samples, 0);
  if (!make_framebuffers(error)) {
    close();
    return false;
  }
  return true;
}

// Needs a current context and the size and sample members set. On failure the objects already made
// stay in the members, where delete_framebuffers finds them.
bool EglBackend::make_framebuffers(std::string& error) {
  GLint max_samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  // Only the local value is limited to what the driver supports; samples_ keeps the request.
  // Asking for 8 where the limit is 4 gives 4. Colour and depth must use the same count or the
  // framebuffer is incomplete.
  const int samples = std::min(samples_, static_cast<int>(max_samples));

  glGenRenderbuffers(1, &colour_rb_);
  glBindRenderbuffer(GL_RENDERBUFFER, colour_rb_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width_, height_);
  glGenRenderbuffers(1, &depth_rb_);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_rb_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width_, height_);
  glGenFramebuffers(1, &draw_fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_rb_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_rb_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    error = "the offscreen framebuffer is incomplete at " + std::to_string(width_) + "x" +
            std::to_string(height_);
    return false;
  }
  if (samples > 0) {
    // Multisampled pixels cannot be read directly; they are resolved into this one first.
    glGenRenderbuffers(1, &resolve_rb_);
    glBindRenderbuffer(GL_RENDERBUFFER, resolve_rb_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    glGenFramebuffers(1, &resolve_fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, resolve_fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolve_rb_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      error = "the offscreen resolve framebuffer is incomplete";
      return false;
    }
  }
  // Leaves the drawing framebuffer bound rather than the resolve one, so that drawing can start at
  // once.
  glBindFramebuffer(GL_FRAMEBUFFER, draw_fbo_);
  glViewport(0, 0, width_, height_);
  return true;
}

void EglBackend::delete_framebuffers() {
  if (!context_) return;
  const GLuint fbos[] = {draw_fbo_, resolve_fbo_};
  const GLuint rbs[] = {colour_rb_, depth_rb_, resolve_rb_};
  // GL ignores zero names, so the resolve objects can be passed even if they were never made.
  // Resetting the members then matters, because read_pixels takes a nonzero resolve_fbo_ to mean
  // multisampling.
  glDeleteFramebuffers(2, fbos);
  glDeleteRenderbuffers(3, rbs);
  draw_fbo_ = resolve_fbo_ = 0;
  colour_rb_ = depth_rb_ = resolve_rb_ = 0;
}

bool EglBackend::resize(int width, int height) {
  // A bad size is refused before anything is deleted, so the old framebuffer stays usable. After a
  // real resize, ask framebuffer() again, as its name may have changed.
  if (!context_ || width <= 0 || height <= 0) return false;
  delete_framebuffers();
  width_ = width;
  height_ = height;
  std::string error;
  return make_framebuffers(error);
}

bool EglBackend::read_pixels(Bitmap& out) {
  if (!context_) return false;
  unsigned source = draw_fbo_;
  if (resolve_fbo_) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, draw_fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_fbo_);
    // Resolving multisampled pixels requires the source and target rectangles to be the same, so
    // this blit cannot also scale.
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    // Puts the drawing target back, so later draw calls do not land in the resolve framebuffer.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_fbo_);
    source = resolve_fbo_;
  }
  return read_framebuffer(source, width_, height_, out);
}

void EglBackend::swap() {
  // Nothing to present; finishing keeps frame timing honest in benchmarks.
  if (context_) glFinish();
}

// The order matters: the framebuffers are deleted while their context is still current, and the
// context is released before it is destroyed, since EGL puts off destroying one that is current.
void EglBackend::close() {
  auto display = static_cast<EGLDisplay>(display_);
  if (context_) {
    delete_framebuffers();
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, static_cast<EGLContext>(context_));
    context_ = nullptr;
  }
  if (display_) {
    // The display stays initialised: it is one per process and a later open gets it back, and
    // eglTerminate makes Mesa unload its driver while some of the driver's allocations are still
    // live, which LeakSanitizer then reports without being able to name them.
    eglReleaseThread();
    display_ = nullptr;
  }
  width_ = height_ = 0;
}

}  // namespace lw
