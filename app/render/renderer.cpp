/*
 * Draws one frame with OpenGL ES 3: a lit 3D scene and a 2D overlay on top. init links the
 * programs, uploads the shape meshes and glyph atlas, and records the vertex layouts; until it
 * succeeds, render draws nothing. render stores the camera matrices in members that the passes
 * share, then runs sky, ground and opaque shapes, then blended passes without depth writes, then
 * the overlay. Most passes convert a list into a staging vector, upload it to a stream buffer and
 * draw it. They rely on blend, depth and culling state left by render or the pass before, so their
 * order matters.
 */
#include "app/render/renderer.hpp"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "app/render/primitives.hpp"
#include "app/render/shaders.hpp"

namespace lw {
namespace {

// Three places must agree on this number: the attribute divisor in init, the u_per_burst uniform
// and the instance count in draw_bursts. Instance 100, for example, reads the data of burst 100 /
// 48 = 2.
constexpr int particles_per_burst = 48;

// Returns 0 on failure, with the shader already deleted and the driver's log in error. On success
// the caller owns the returned shader.
GLuint compile(GLenum type, const char* source, const char* name, std::string& error) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string("the ") + name + (type == GL_VERTEX_SHADER ? " vertex" : " fragment") +
            " shader does not compile: " + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint link(const char* vs_src, const char* fs_src, const char* name, std::string& error) {
  const GLuint vs = compile(GL_VERTEX_SHADER, vs_src, name, error);
  if (!vs) return 0;
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fs_src, name, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  const GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Shaders attached to a program are only marked for deletion and go away with it, so from here
  // on the program is the one object left to manage, whether or not linking worked.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error = std::string("the ") + name + " shaders do not link: " + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Gives -1 for a uniform the program does not use, and GL ignores writes to location -1. Shared
// setters can therefore serve programs that use different subsets of the uniforms.
GLint loc(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

// The program is used just for the name lookup; glUniform3f writes to the program in use, so p
// must already be bound with glUseProgram.
void set_vec3(GLuint p, const char* name, glm::vec3 v) { glUniform3f(loc(p, name), v.x, v.y, v.z); }

// Shared by the ground and shape programs so both get the same light and fog. A sun direction of
// zero length becomes straight down, because normalising it would yield NaN.
void set_light_uniforms(GLuint p, const Frame3D& f) {
  const glm::vec3 sun = glm::length(f.sun_direction) > 1e-6f ? glm::normalize(f.sun_direction)
                                                               : glm::vec3(0, -1, 0);
  set_vec3(p, "u_sun_dir", sun);
  set_vec3(p, "u_sun_colour", f.sun_colour);
  set_vec3(p, "u_ambient_sky", f.ambient_sky);
  set_vec3(p, "u_ambient_ground", f.ambient_ground);
  set_vec3(p, "u_fog_colour", f.fog_colour);
  glUniform2f(loc(p, "u_fog"), f.fog_start, f.fog_end);
  set_vec3(p, "u_camera", f.camera.position);
  glUniform1f(loc(p, "u_time"), f.time);
}

// Grows a stream buffer to hold bytes and uploads data, orphaning the old storage so the driver
// need not wait for the previous frame to finish with it.
void upload_stream(GLenum target, GLuint buffer, std::size_t& capacity, const void* data,
                   std::size_t bytes) {
  glBindBuffer(target, buffer);
  if (bytes > capacity) {
    // At least doubling keeps growth rare: with a capacity of 1000 bytes, a request for 1200 gives
    // 2000, and a request for 5000 gives 5000. It does not shrink until shutdown.
    capacity = std::max(bytes, capacity * 2);
  }
  // Fresh storage is requested on every call, not just on growth. draw_instances can fill the same
  // buffer twice in one frame, and the second upload must not disturb the draws already queued
  // from the first.
  glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  if (bytes) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

void to_rgba8(glm::vec4 c, std::uint8_t* out) {
  for (int i = 0; i < 4; ++i) {
    // The finite test comes first because clamp passes NaN through and lround has no defined
    // result for it. Infinity becomes 0 too, not 255. An input of 0.5 gives 127.5, which rounds to
    // 128.
    const float v = std::isfinite(c[i]) ? std::clamp(c[i], 0.0f, 1.0f) : 0.0f;
    out[i] = static_cast<std::uint8_t>(std::lround(v * 255.0f));
  }
}

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Builds the camera's world matrix and inverts it to get the view, then applies a perspective
// projection. Unusable camera values are replaced so that the result can still be inverted, which
// render does for the sky.
glm::mat4 view_projection(const ViewCamera& cam, float aspect) {
  // Near must stay above zero and far beyond near, or the depth mapping divides by zero. Near 0.1
  // with far 0.05, for example, gives far 0.2.
  const float near_plane = std::max(cam.near_plane, 1e-3f);
  const float far_plane = std::max(cam.far_plane, near_plane * 2.0f);
  const float fov = std::clamp(cam.fov_y, glm::radians(1.0f), glm::radians(170.0f));
  const glm::quat rot = glm::length(cam.rotation) > 1e-6f ? glm::normalize(cam.rotation)
                                                          : glm::quat(1, 0, 0, 0);
  const glm::mat4 cam_world = glm::translate(glm::mat4(1.0f), cam.position) * glm::mat4_cast(rot);
  const float safe_aspect = aspect > 1e-4f && std::isfinite(aspect) ? aspect : 1.0f;
  return glm::perspective(fov, safe_aspect, near_plane, far_plane) * glm::inverse(cam_world);
}

// Unless shutdown has already run, the GL context must still be current here, because GL objects
// are deleted.
Renderer::~Renderer() { shutdown(); }

// Releases the old state before building the atlas, so a failed font load also leaves the renderer
// shut down rather than running with its previous font.
bool Renderer::init(std::string& error, const std::string& font_path) {
  shutdown();
  std::optional<FontAtlas> atlas = build_font_atlas(font_path, ui_font_base_size, error);
  return atlas && init(error, std::move(*atlas));
}

// Can be called again to replace everything. Each failing path sets error and leaves the renderer
// shut down with ready_ false. A current GL context is required.
bool Renderer::init(std::string& error, FontAtlas atlas) {
  shutdown();
  // glTexImage2D will read exactly width * height bytes, so a shorter vector would be read past
  // its end. The sign tests come first because a negative size would turn huge in the cast.
  if (atlas.width <= 0 || atlas.height <= 0 ||
      atlas.pixels.size() != static_cast<std::size_t>(atlas.width) * static_cast<std::size_t>(atlas.height)) {
    error = "the glyph atlas has " + std::to_string(atlas.pixels.size()) + " pixels for its " +
            std::to_string(atlas.width) + "x" + std::to_string(atlas.height);
    return false;
  }

  // out points at the member itself, so a program is owned by the renderer as soon as it links and
  // shutdown can find it if a later one fails.
  struct Build {
    GLuint* out;
    const char* vs;
    const char* fs;
    const char* name;
  };
  const Build builds[] = {
      {&prog_sky_, shaders::sky_vs, shaders::sky_fs, "sky"},
      {&prog_ground_, shaders::ground_vs, shaders::ground_fs, "ground"},
      {&prog_lit_, shaders::lit_vs, shaders::lit_fs, "shape"},
      {&prog_shadow_, shaders::shadow_vs, shaders::shadow_fs, "blob shadow"},
      {&prog_beam_, shaders::beam_vs, shaders::beam_fs, "beam"},
      {&prog_burst_, shaders::burst_vs, shaders::burst_fs, "particle"},
      {&prog_ui_, shaders::ui_vs, shaders::ui_fs, "UI"},
  };
  for (const Build& b : builds) {
    *b.out = link(b.vs, b.fs, b.name, error);
    // The sky program is first in the table, so if any program was linked, prog_sky_ is nonzero
    // and the guard in shutdown lets the deletions run.
    if (!*b.out) {
      shutdown();
      return false;
    }
  }

  const PrimitiveSet prims = make_primitive_set();
  // A bucket is shape + detail * shape_count, the same numbering draw_instances uses. If there
  // were 7 shapes, bucket 9 would be shape 2 in the low detail.
  for (int b = 0; b < bucket_count; ++b) {
    const MeshRange& r = prims.range(static_cast<Shape>(b % shape_count),
                                     static_cast<Detail>(b / shape_count));
    ranges_[b] = {r.first_index, r.index_count};
  }

  for (unsigned* vao : vertex_arrays()) glGenVertexArrays(1, vao);
  for (unsigned* buffer : buffers()) glGenBuffers(1, buffer);

  // A vertex array remembers the element buffer bound while it is bound, and each attribute
  // pointer remembers the array buffer bound at that call. Hence the order here: vertex array,
  // then buffer, then pointers.
  glBindVertexArray(vao_mesh_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_mesh_);
  glBufferData(GL_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(prims.mesh.vertices.size() * sizeof(MeshVertex)),
               prims.mesh.vertices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<const void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_mesh_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(prims.mesh.indices.size() * sizeof(std::uint32_t)),
               prims.mesh.indices.data(), GL_STATIC_DRAW);
  // Attributes 2 to 5 hold the world matrix columns, 6 the colour and 7 the parameters, each
  // advancing once per instance. Their pointers are left to draw_instances, which sets them anew
  // for each bucket.
  for (GLuint a = 2; a <= 7; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }

  glBindVertexArray(vao_shadow_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_shadow_);
  // Both attributes are per instance, so the four corners of a shadow differ in nothing but their
  // vertex number. The offsets 0 and 16 require GpuShadow to start with eight consecutive floats.
  for (GLuint a = 0; a < 2; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
    glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, sizeof(GpuShadow),
                          reinterpret_cast<const void*>(a * 4 * sizeof(float)));
  }

  glBindVertexArray(vao_beam_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_beam_);
  const GLsizei bs = sizeof(GpuBeamVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, bs,
                        reinterpret_cast<const void*>(offsetof(GpuBeamVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, bs,
                        reinterpret_cast<const void*>(offsetof(GpuBeamVertex, local)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, bs,
                        reinterpret_cast<const void*>(offsetof(GpuBeamVertex, length)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, bs,
                        reinterpret_cast<const void*>(offsetof(GpuBeamVertex, colour)));

  glBindVertexArray(vao_burst_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_burst_);
  for (GLuint a = 0; a < 3; ++a) {
    glEnableVertexAttribArray(a);
    // One burst's data serves all its particles: the attribute advances once per burst.
    glVertexAttribDivisor(a, particles_per_burst);
    glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, sizeof(GpuBurst),
                          reinterpret_cast<const void*>(a * 4 * sizeof(float)));
  }

  glBindVertexArray(vao_ui_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_ui_);
  const GLsizei us = sizeof(GpuUiVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, us,
                        reinterpret_cast<const void*>(offsetof(GpuUiVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, us,
                        reinterpret_cast<const void*>(offsetof(GpuUiVertex, local)));
  glEnableVertexAttribArray(2);
  // GL_TRUE maps bytes 0..255 to 0..1 in the shader, so to_rgba8 output arrives as a normal colour
  // at a quarter of the size of floats.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, us,
                        reinterpret_cast<const void*>(offsetof(GpuUiVertex, colour)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, us,
                        reinterpret_cast<const void*>(offsetof(GpuUiVertex, border)));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, us,
                        reinterpret_cast<const void*>(offsetof(GpuUiVertex, params)));
  glEnableVertexAttribArray(5);
  glVertexAttribPointer(5, 1, GL_FLOAT, GL_FALSE, us,
                        reinterpret_cast<const void*>(offsetof(GpuUiVertex, mode)));
  glBindVertexArray(0);

  glGenTextures(1, &atlas_texture_);
  glBindTexture(GL_TEXTURE_2D, atlas_texture_);
  // Atlas rows are packed without padding. With the default alignment of 4, a width of 510 would
  // be read as 512 bytes per row, skewing the image and running past the end of the pixels.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.width, atlas.height, 0, GL_RED, GL_UNSIGNED_BYTE,
               atlas.pixels.data());
  // The default minifying filter needs mipmaps, and none are uploaded; without this line the
  // texture would count as incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  atlas_size_ = {static_cast<float>(atlas.width), static_cast<float>(atlas.height)};
  // Dividing by 255 moves the step from byte values to the 0..1 range in which GL_R8 is sampled. A
  // spread of 8 gives 16 / 255, about 0.063.
  sdf_step_ = 128.0f / atlas.sdf_spread / 255.0f;
  font_ = std::move(atlas.metrics);

  // GL keeps an error flag until it is read, so one check covers all the setup above. It also
  // picks up an error raised before init, so the context should have none pending.
  if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
    error = "GL reported error " + std::to_string(e) + " while the renderer was set up";
    shutdown();
    return false;
  }
  // Sized once here; draw_instances clears and indexes the vector but does not resize it.
  shape_counts_.assign(bucket_count, 0);
  ready_ = true;
  return true;
}

void Renderer::shutdown() {
  // With nothing created no GL function is called, so shutdown may run repeatedly, or before a
  // context exists, as it does at the start of init.
  if (prog_sky_ || vao_mesh_ || atlas_texture_) {
    for (GLuint* p : {&prog_sky_, &prog_ground_, &prog_lit_, &prog_shadow_, &prog_beam_,
                      &prog_burst_, &prog_ui_}) {
      if (*p) glDeleteProgram(*p);
      *p = 0;
    }
    for (unsigned* vao : vertex_arrays()) {
      if (*vao) glDeleteVertexArrays(1, vao);
    }
    for (unsigned* buffer : buffers()) {
      if (*buffer) glDeleteBuffers(1, buffer);
    }
    if (atlas_texture_) glDeleteTextures(1, &atlas_texture_);
  }
  for (unsigned* vao : vertex_arrays()) *vao = 0;
  for (unsigned* buffer : buffers()) *buffer = 0;
  atlas_texture_ = 0;
  // The capacities describe buffers that are now gone; new ones start empty and must grow from
  // zero.
  instance_capacity_ = shadow_capacity_ = beam_capacity_ = burst_capacity_ = ui_capacity_ = 0;
  ready_ = false;
}

// Statistics are reset even when nothing can be drawn. On return blending, depth testing and
// culling are off and depth writes are on, while the target's framebuffer and viewport stay bound.
void Renderer::render(const Frame3D& f, const UiList& ui, RenderTarget target) {
  stats_ = {};
  if (!ready_ || target.width <= 0 || target.height <= 0) return;

  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, target.width, target.height);
  // glClear obeys the scissor test and the depth mask, so both are reset first. Otherwise state
  // left on the context could keep parts of the target or the depth buffer from being cleared.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(f.sky_horizon.r, f.sky_horizon.g, f.sky_horizon.b, 1.0f);
  glClearDepthf(1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  const float aspect = static_cast<float>(target.width) / static_cast<float>(target.height);
  view_proj_ = view_projection(f.camera, aspect);
  inv_view_proj_ = glm::inverse(view_proj_);
  // The same fallback as in view_projection, so the particle axes below belong to the camera that
  // the matrix describes.
  const glm::quat rot = glm::length(f.camera.rotation) > 1e-6f ? glm::normalize(f.camera.rotation)
                                                               : glm::quat(1, 0, 0, 0);
  cam_right_ = rot * glm::vec3(1, 0, 0);
  cam_up_ = rot * glm::vec3(0, 1, 0);

  glDisable(GL_BLEND);
  draw_sky(f);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  if (f.ground.visible) draw_ground(f);
  draw_instances(f.instances, f, target);

  glEnable(GL_BLEND);
  // Blended surfaces are still hidden by opaque ones in front of them, but they write no depth and
  // so cannot cut holes into one another.
  glDepthMask(GL_FALSE);
  draw_shadows(f);
  if (!f.translucent.empty()) {
    // The frame's alpha stays 1: a screenshot of it is opaque.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    draw_instances(f.translucent, f, target);
  }
  // Premultiplied alpha from here on: zero alpha adds light, positive alpha covers.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  draw_bursts(f);
  draw_beams(f);

  // Overlay items cover the scene whatever its depth, and one another in list order.
  glDisable(GL_DEPTH_TEST);
  draw_ui(ui, target);

  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

void Renderer::draw_sky(const Frame3D& f) {
  // With the depth test off nothing is written to the depth buffer either, so everything drawn
  // later lands in front of the sky.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glUseProgram(prog_sky_);
  glUniformMatrix4fv(loc(prog_sky_, "u_inv_view_proj"), 1, GL_FALSE,
                     glm::value_ptr(inv_view_proj_));
  set_vec3(prog_sky_, "u_camera", f.camera.position);
  set_vec3(prog_sky_, "u_sky_top", f.sky_top);
  set_vec3(prog_sky_, "u_sky_horizon", f.sky_horizon);
  set_vec3(prog_sky_, "u_fog_colour", f.fog_colour);
  const glm::vec3 sun = glm::length(f.sun_direction) > 1e-6f ? glm::normalize(f.sun_direction)
                                                               : glm::vec3(0, -1, 0);
  set_vec3(prog_sky_, "u_sun_dir", sun);
  set_vec3(prog_sky_, "u_sun_colour", f.sun_colour);
  // The empty vertex array enables no attributes; three vertices told apart by their number are
  // all the program receives.
  glBindVertexArray(vao_empty_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  count_draw();
}

void Renderer::draw_ground(const Frame3D& f) {
  glDisable(GL_CULL_FACE);
  glUseProgram(prog_ground_);
  set_light_uniforms(prog_ground_, f);
  glUniformMatrix4fv(loc(prog_ground_, "u_view_proj"), 1, GL_FALSE, glm::value_ptr(view_proj_));
  // A zero, negative or NaN cell size would break the division below. With a cell of 2, a camera
  // at x = 7.3 gives a centre of 6, and one at x = -0.5 gives -2, since floor rounds down on both
  // sides of zero.
  const float cell = f.ground.cell_size > 1e-3f ? f.ground.cell_size : 1.0f;
  // Centred under the camera on whole cells, so the pattern does not slide along with it.
  const glm::vec3 c{std::floor(f.camera.position.x / cell) * cell, f.ground.height,
                    std::floor(f.camera.position.z / cell) * cell};
  set_vec3(prog_ground_, "u_centre", c);
  glUniform1f(loc(prog_ground_, "u_half"), std::max(f.camera.far_plane, 10.0f));
  set_vec3(prog_ground_, "u_colour_a", f.ground.colour_a);
  set_vec3(prog_ground_, "u_colour_b", f.ground.colour_b);
  set_vec3(prog_ground_, "u_line", f.ground.line_colour);
  glUniform1f(loc(prog_ground_, "u_cell"), cell);
  glBindVertexArray(vao_empty_);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  count_draw();
}

// Works as a counting sort: the first loop culls and assigns buckets, the prefix sum gives each
// bucket its range, and the second loop fills the ranges. It runs up to twice per frame, so the
// statistics are added to rather than set.
void Renderer::draw_instances(const std::vector<Instance>& list, const Frame3D& f, RenderTarget target) {
  stats_.instances += static_cast<int>(list.size());
  if (list.empty()) return;

  // Frustum planes from the combined matrix (rows 3 +- 0, 1, 2), normalised so a sphere test
  // compares true distances.
  glm::vec4 planes[6];
  const glm::mat4& m = view_proj_;
  const glm::vec4 row0{m[0][0], m[1][0], m[2][0], m[3][0]};
  const glm::vec4 row1{m[0][1], m[1][1], m[2][1], m[3][1]};
  const glm::vec4 row2{m[0][2], m[1][2], m[2][2], m[3][2]};
  const glm::vec4 row3{m[0][3], m[1][3], m[2][3], m[3][3]};
  // A point is in view when x, y and z all lie between -w and w in clip space. x + w >= 0 is a dot
  // product with row3 + row0, and so on, so all six planes have their positive side facing
  // inwards.
  planes[0] = row3 + row0;
  planes[1] = row3 - row0;
  planes[2] = row3 + row1;
  planes[3] = row3 - row1;
  planes[4] = row3 + row2;
  planes[5] = row3 - row2;
  for (glm::vec4& p : planes) p /= std::max(glm::length(glm::vec3(p)), 1e-12f);
  // Must match the clamp in view_projection, or the size estimate would not fit the picture.
  const float fov = std::clamp(f.camera.fov_y, glm::radians(1.0f), glm::radians(170.0f));
  // A length r at distance d covers about r * this / d pixels. A target 1080 pixels high with a 90
  // degree view gives 540.
  const float pixels_per_unit_at_1 = 0.5f * static_cast<float>(target.height) / std::tan(0.5f * fov);
  // Below this projected radius the coarse meshes look the same.
  constexpr float coarse_below_pixels = 28.0f;
  const glm::vec3 eye = f.camera.position;

  // Sort into buckets by shape and detail: one draw per bucket, its instances contiguous.
  std::fill(shape_counts_.begin(), shape_counts_.end(), 0u);
  instance_bucket_.resize(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Instance& in = list[i];
    // 255 marks an instance that will not be drawn. It stays in place for each skip below, and the
    // second loop tests for it, so no real bucket may have this number.
    instance_bucket_[i] = 255;
    const auto s = static_cast<std::size_t>(in.shape);
    if (s >= static_cast<std::size_t>(shape_count)) continue;
    const glm::vec3 centre{in.world[3]};
    if (!finite(centre)) continue;
    // Unit shapes fit the unit cube, whose corners are sqrt(3)/2 from the centre; the
    // highlight pulse grows a shape by up to 6 %.
    const float scale = std::max({glm::length(glm::vec3(in.world[0])),
                                  glm::length(glm::vec3(in.world[1])),
                                  glm::length(glm::vec3(in.world[2]))});
    // 0.866 * 1.06 is about 0.918, rounded up. Taking the longest axis can make the sphere too
    // large for a stretched shape, but not too small while the axes are at right angles.
    const float radius = 0.92f * scale;
    bool visible = std::isfinite(radius);
    for (const glm::vec4& p : planes) {
      // The instance is dropped when its sphere lies wholly behind one plane. A sphere just
      // outside a corner of the view may pass, which costs a draw but loses nothing visible.
      if (glm::dot(glm::vec3(p), centre) + p.w < -radius) visible = false;
    }
    if (!visible) continue;
    const float dist = glm::length(centre - eye);
    // Compares projected size without dividing by the distance, which may be zero. At 540 pixels
    // per unit, a radius of 0.92 needs 496.8 < 28 * dist: coarse at distance 20, fine at 10. An
    // eye inside the sphere always gets the fine mesh.
    const bool coarse = dist > radius && radius * pixels_per_unit_at_1 < coarse_below_pixels * dist;
    const std::size_t bucket = s + (coarse ? static_cast<std::size_t>(shape_count) : 0u);
    instance_bucket_[i] = static_cast<std::uint8_t>(bucket);
    ++shape_counts_[bucket];
    if (coarse) ++stats_.instances_coarse;
  }
  std::uint32_t offsets[bucket_count];
  std::uint32_t total = 0;
  // Turns counts into start positions: counts 2, 0, 3 give offsets 0, 2, 2 and a total of 5.
  for (int b = 0; b < bucket_count; ++b) {
    offsets[b] = total;
    total += shape_counts_[static_cast<std::size_t>(b)];
  }
  stats_.instances_drawn += static_cast<int>(total);
  if (total == 0) return;
  instance_staging_.resize(total);
  std::uint32_t cursor[bucket_count];
  // The fill loop advances the cursors, while the draw loop still needs the untouched offsets.
  std::copy(std::begin(offsets), std::end(offsets), std::begin(cursor));
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::uint8_t bucket = instance_bucket_[i];
    if (bucket == 255) continue;
    const Instance& in = list[i];
    // Instances of one bucket keep their list order. For translucent shapes that is the blending
    // order: bucket by bucket, then by position in the list.
    GpuInstance& g = instance_staging_[cursor[bucket]++];
    std::memcpy(g.world, glm::value_ptr(in.world), sizeof g.world);
    std::memcpy(g.colour, glm::value_ptr(in.colour), sizeof g.colour);
    g.params[0] = in.emissive;
    // Just the low eight flag bits reach the shader, as a float, which holds 0 to 255 exactly.
    g.params[1] = static_cast<float>(in.flags & 0xFFu);
    g.params[2] = 0.0f;
    g.params[3] = 0.0f;
  }

  upload_stream(GL_ARRAY_BUFFER, vbo_instances_, instance_capacity_, instance_staging_.data(),
                total * sizeof(GpuInstance));
  glUseProgram(prog_lit_);
  set_light_uniforms(prog_lit_, f);
  // Recognises the translucent list by its address, so the caller must pass f.translucent itself;
  // a copy would be drawn as opaque.
  glUniform1f(loc(prog_lit_, "u_blend"), &list == &f.translucent ? 1.0f : 0.0f);
  glUniformMatrix4fv(loc(prog_lit_, "u_view_proj"), 1, GL_FALSE, glm::value_ptr(view_proj_));
  glBindVertexArray(vao_mesh_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_instances_);
  const GLsizei stride = sizeof(GpuInstance);
  for (int b = 0; b < bucket_count; ++b) {
    const std::uint32_t n = shape_counts_[static_cast<std::size_t>(b)];
    if (n == 0) continue;
    // GLES 3.0 has no base instance: point the instance attributes at this bucket's run instead.
    const std::size_t base = static_cast<std::size_t>(offsets[b]) * sizeof(GpuInstance);
    // A matrix takes four attribute slots, one column of 16 bytes each, with world at the start of
    // GpuInstance.
    for (GLuint col = 0; col < 4; ++col) {
      glVertexAttribPointer(2 + col, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(base + col * 4 * sizeof(float)));
    }
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(base + offsetof(GpuInstance, colour)));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(base + offsetof(GpuInstance, params)));
    // A plane has no inside and would vanish when seen from behind. The other shapes show just
    // their outer side, which relies on the counter-clockwise winding of the meshes.
    if (static_cast<Shape>(b % shape_count) == Shape::plane) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
    }
    const ShapeRange& r = ranges_[b];
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(r.index_count), GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(r.first_index * sizeof(std::uint32_t)),
                            static_cast<GLsizei>(n));
    count_draw();
  }
  // The shadow, burst and beam passes do not set culling themselves and expect it to be off.
  glDisable(GL_CULL_FACE);
}

// Makes one flat quad per flagged opaque instance, at the height the instance gives for the
// surface under it. Translucent shapes are not looked at and cast none.
void Renderer::draw_shadows(const Frame3D& f) {
  shadow_staging_.clear();
  for (const Instance& in : f.instances) {
    if (!(in.flags & instance_blob_shadow)) continue;
    const glm::vec3 centre{in.world[3]};
    if (!finite(centre)) continue;
    const float height = centre.y - in.shadow_height;
    if (height < -0.25f) continue;  // below its surface: nothing to shade
    const float footprint = 0.5f * std::max(glm::length(glm::vec3(in.world[0])),
                                            glm::length(glm::vec3(in.world[2])));
    // Higher up, the shadow spreads and fades, which tells the player how high something flies.
    const float lift = std::max(height, 0.0f);
    // At height 5 the fade is 1 / 1.6 = 0.625, so the strength drops from 0.6 to 0.375 while the
    // radius grows from 1.3 to 1.55 footprints. Centres slightly below the surface count as height
    // 0.
    const float fade = 1.0f / (1.0f + lift * 0.12f);
    GpuShadow g{};
    g.centre_radius[0] = centre.x;
    g.centre_radius[1] = in.shadow_height + 0.03f;
    g.centre_radius[2] = centre.z;
    g.centre_radius[3] = footprint * (1.3f + lift * 0.05f);
    g.strength[0] = 0.6f * fade;
    shadow_staging_.push_back(g);
  }
  if (shadow_staging_.empty()) return;
  upload_stream(GL_ARRAY_BUFFER, vbo_shadow_, shadow_capacity_, shadow_staging_.data(),
                shadow_staging_.size() * sizeof(GpuShadow));
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pulls the quads towards the viewer in depth. Together with the 0.03 lift above, this keeps
  // them from flickering against the surface they lie on.
  glPolygonOffset(-1.0f, -4.0f);
  glUseProgram(prog_shadow_);
  glUniformMatrix4fv(loc(prog_shadow_, "u_view_proj"), 1, GL_FALSE, glm::value_ptr(view_proj_));
  glBindVertexArray(vao_shadow_);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(shadow_staging_.size()));
  count_draw();
  // Translucent shapes are drawn next and would otherwise be shifted in depth as well.
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// Turns each beam into a flat ribbon that faces the camera, built on the CPU as six vertices and
// already in world space.
void Renderer::draw_beams(const Frame3D& f) {
  beam_staging_.clear();
  const glm::vec3 eye = f.camera.position;
  for (const Beam& b : f.beams) {
    // Written as a negated comparison so that a NaN width is rejected along with zero and negative
    // ones.
    if (!finite(b.from) || !finite(b.to) || !(b.width > 0.0f)) continue;
    const glm::vec3 axis = b.to - b.from;
    const float len = glm::length(axis);
    if (len < 1e-4f) continue;
    const glm::vec3 dir = axis / len;
    // The cross product is perpendicular to both the beam and the line to the eye, which turns the
    // ribbon's face to the viewer. It vanishes when the eye looks along the beam; the up axis then
    // stands in, and the x axis for vertical beams. No direction is parallel to both, so
    // normalising works.
    glm::vec3 side = glm::cross(dir, eye - 0.5f * (b.from + b.to));
    if (glm::length(side) < 1e-5f) side = glm::cross(dir, glm::vec3(0, 1, 0));
    if (glm::length(side) < 1e-5f) side = glm::cross(dir, glm::vec3(1, 0, 0));
    side = glm::normalize(side);
    const float half = 0.5f * b.width;
    constexpr float reach = 3.0f;  // glow reaches three half-widths beyond the core
    // Local coordinates count in half-widths. A beam 0.2 wide and 3 long has a length of 30 units,
    // and its quad runs from -3 to 33 along the beam and from -3 to 3 across it.
    const float length_units = len / half;
    const glm::vec3 s = side * half * reach;
    const glm::vec3 e = dir * half * reach;
    const glm::vec3 corners[4] = {b.from - e - s, b.from - e + s, b.to + e + s, b.to + e - s};
    const float locals[4][2] = {{-reach, -reach},
                                {reach, -reach},
                                {reach, length_units + reach},
                                {-reach, length_units + reach}};
    for (int k : {0, 1, 2, 0, 2, 3}) {
      GpuBeamVertex v{};
      std::memcpy(v.position, glm::value_ptr(corners[k]), sizeof v.position);
      v.local[0] = locals[k][0];
      v.local[1] = locals[k][1];
      v.length = length_units;
      std::memcpy(v.colour, glm::value_ptr(b.colour), sizeof v.colour);
      beam_staging_.push_back(v);
    }
  }
  if (beam_staging_.empty()) return;
  upload_stream(GL_ARRAY_BUFFER, vbo_beam_, beam_capacity_, beam_staging_.data(),
                beam_staging_.size() * sizeof(GpuBeamVertex));
  glUseProgram(prog_beam_);
  glUniformMatrix4fv(loc(prog_beam_, "u_view_proj"), 1, GL_FALSE, glm::value_ptr(view_proj_));
  glUniform1f(loc(prog_beam_, "u_time"), f.time);
  glBindVertexArray(vao_beam_);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(beam_staging_.size()));
  count_draw();
}

// Sends one record per burst and no particle positions; the vertex shader gets the age, the seed
// and the camera axes to work from.
void Renderer::draw_bursts(const Frame3D& f) {
  burst_staging_.clear();
  for (const ParticleBurst& b : f.bursts) {
    // The negated test also rejects a NaN age. Bursts older than 4 are skipped even if the caller
    // still lists them.
    if (!finite(b.centre) || !(b.age >= 0.0f) || b.age > 4.0f) continue;
    GpuBurst g{};
    std::memcpy(g.centre_age, glm::value_ptr(b.centre), 3 * sizeof(float));
    g.centre_age[3] = b.age;
    std::memcpy(g.colour, glm::value_ptr(b.colour), sizeof g.colour);
    g.size_seed[0] = b.size > 0.0f ? b.size : 1.0f;
    // Keeps the seed small enough for a float to hold exactly: 1000000 becomes 9307. Large seeds
    // would otherwise be rounded, and neighbours could become equal.
    g.size_seed[1] = static_cast<float>(b.seed % 10007u);
    g.size_seed[2] = b.smoke ? 1.0f : 0.0f;
    burst_staging_.push_back(g);
  }
  if (burst_staging_.empty()) return;
  upload_stream(GL_ARRAY_BUFFER, vbo_burst_, burst_capacity_, burst_staging_.data(),
                burst_staging_.size() * sizeof(GpuBurst));
  glUseProgram(prog_burst_);
  glUniformMatrix4fv(loc(prog_burst_, "u_view_proj"), 1, GL_FALSE, glm::value_ptr(view_proj_));
  set_vec3(prog_burst_, "u_cam_right", cam_right_);
  set_vec3(prog_burst_, "u_cam_up", cam_up_);
  glUniform1i(loc(prog_burst_, "u_per_burst"), particles_per_burst);
  glBindVertexArray(vao_burst_);
  // Six vertices make the two triangles of one particle, and the instance count covers all
  // particles: 3 bursts give 144 instances.
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6,
                        static_cast<GLsizei>(burst_staging_.size()) * particles_per_burst);
  count_draw();
}

// Appends two triangles. The first four numbers are target pixels; the next four are interpolated
// across the quad and mean offsets from the centre for shapes (mode 0) or atlas coordinates for
// glyphs (mode 1). colour and border must point to four bytes, params to as many floats as the
// vertex holds.
void Renderer::emit_quad(float x0, float y0, float x1, float y1, float lx0, float ly0, float lx1,
                         float ly1, const std::uint8_t* colour, const std::uint8_t* border,
                         const float* params, float mode) {
  const float xs[4] = {x0, x1, x1, x0};
  const float ys[4] = {y0, y0, y1, y1};
  const float lxs[4] = {lx0, lx1, lx1, lx0};
  const float lys[4] = {ly0, ly0, ly1, ly1};
  for (int k : {0, 1, 2, 0, 2, 3}) {
    GpuUiVertex v;
    v.position[0] = xs[k];
    v.position[1] = ys[k];
    v.local[0] = lxs[k];
    v.local[1] = lys[k];
    std::memcpy(v.colour, colour, 4);
    std::memcpy(v.border, border, 4);
    std::memcpy(v.params, params, sizeof v.params);
    v.mode = mode;
    ui_staging_.push_back(v);
  }
  ++stats_.ui_quads;
}

// With a positive width the item is a box and text is aligned within it; without one, pos.x is the
// anchor that lines start at, centre on or end at. The early return also protects the division by
// the font's base size.
void Renderer::emit_text(const UiItem& item) {
  if (item.text.empty() || !(item.pixel_size > 0.0f) || font_.base_size <= 0.0f) return;
  const float scale = item.pixel_size / font_.base_size;
  const bool bounded = item.size.x > 0.0f;
  layout_lines(font_, item.text, item.pixel_size, item.wrap && bounded ? item.size.x : 0.0f,
               lines_);
  const float line_h = font_.line_height * scale;
  // Three lines with a step of 20 and ascent plus descent of 18 make a block of 58. In a box 100
  // high at y = 10, the top is then 10 + 0.5 * 42 = 31. A block taller than its box sticks out
  // equally above and below.
  const float block_h = static_cast<float>(lines_.size() - 1) * line_h +
                        (font_.ascent + font_.descent) * scale;
  const float top = item.size.y > 0.0f ? item.pos.y + 0.5f * (item.size.y - block_h) : item.pos.y;
  std::uint8_t colour[4], none[4] = {0, 0, 0, 0};
  to_rgba8(item.colour, colour);
  const float params[4] = {0, 0, 0, 0};
  std::u16string_view text = item.text;
  for (std::size_t li = 0; li < lines_.size(); ++li) {
    const TextLine& line = lines_[li];
    float x = item.pos.x;
    if (item.align == TextAlign::centre) {
      x = bounded ? item.pos.x + 0.5f * (item.size.x - line.width) : item.pos.x - 0.5f * line.width;
    } else if (item.align == TextAlign::right) {
      x = bounded ? item.pos.x + item.size.x - line.width : item.pos.x - line.width;
    }
    // Whole-pixel baselines keep small text crisp.
    const float baseline = std::round(top + font_.ascent * scale + static_cast<float>(li) * line_h);
    // Just the start of the line is rounded; the advances below stay fractional, so spacing errors
    // do not add up along the line.
    x = std::round(x);
    // The loop has no increment of its own: decode_utf16 moves i past the one or two units it
    // reads.
    for (std::size_t i = line.begin; i < line.end && i < text.size();) {
      const char32_t c = decode_utf16(text, i);
      const Glyph* g = font_.find(c);
      // A character the font lacks leaves no gap, whereas a glyph without width, such as a space,
      // still advances the pen below.
      if (!g) continue;
      if (g->width > 0.0f) {
        const float gx = x + g->x0 * scale;
        const float gy = baseline + g->y0 * scale;
        emit_quad(gx, gy, gx + g->width * scale, gy + g->height * scale, g->u0, g->v0, g->u1,
                  g->v1, colour, none, params, 1.0f);
      }
      x += g->advance * scale;
    }
  }
}

// Collects all items into one vertex list and one draw call. Shapes and glyphs share the program
// and differ by mode, so an item later in the list paints over earlier ones, text included.
void Renderer::draw_ui(const UiList& ui, RenderTarget target) {
  ui_staging_.clear();
  for (const UiItem& item : ui.items()) {
    std::uint8_t colour[4], border[4];
    to_rgba8(item.colour, colour);
    to_rgba8(item.border_colour, border);
    if (item.kind == UiKind::text) {
      emit_text(item);
      continue;
    }
    glm::vec2 pos = item.pos, size = item.size;
    float radius = item.corner_radius;
    if (item.kind == UiKind::circle) {
      // For a circle pos is the centre and size.x the radius; size.y is ignored. Radius 10 at (50,
      // 50) becomes a 20 by 20 square at (40, 40) with corners rounded by 10.
      pos = item.pos - glm::vec2(item.size.x);
      size = glm::vec2(2.0f * item.size.x);
      radius = item.size.x;
    } else if (item.kind == UiKind::image) {
      const float fill = std::isfinite(item.fill) ? std::clamp(item.fill, 0.0f, 1.0f) : 0.0f;
      // Cuts the width from the right: 200 pixels at a fill of 0.25 leave 50. A fill of zero is
      // then dropped by the size test below.
      size.x *= fill;
    }
    if (!(size.x > 0.0f) || !(size.y > 0.0f) || !std::isfinite(pos.x) || !std::isfinite(pos.y)) {
      continue;
    }
    const glm::vec2 half = 0.5f * size;
    // A corner radius beyond half the shorter side would make opposite corners overlap.
    radius = std::clamp(std::isfinite(radius) ? radius : 0.0f, 0.0f, std::min(half.x, half.y));
    const float bw = item.kind == UiKind::image ? 0.0f : std::max(item.border_width, 0.0f);
    const float params[4] = {half.x, half.y, radius, bw};
    // One pixel of margin leaves room for the smoothed edge.
    const float m = 1.0f;
    // The local coordinates grow with the margin, so the shape keeps its size inside the larger
    // quad. A 20 by 10 item gets a 22 by 12 quad with local x from -11 to 11, while params still
    // say 10 and 5.
    emit_quad(pos.x - m, pos.y - m, pos.x + size.x + m, pos.y + size.y + m, -half.x - m,
              -half.y - m, half.x + m, half.y + m, colour, border, params, 0.0f);
  }
  if (ui_staging_.empty()) return;
  upload_stream(GL_ARRAY_BUFFER, vbo_ui_, ui_capacity_, ui_staging_.data(),
                ui_staging_.size() * sizeof(GpuUiVertex));
  // Text quads come out clockwise in y-down pixels: culling would drop them.
  glDisable(GL_CULL_FACE);
  // Colours here are not premultiplied, unlike in the two passes before. Alpha has its own factors
  // so that coverage adds up: over a pixel with alpha 1 the result stays 1.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(prog_ui_);
  // Item positions are pixels of the target, so the shader needs its size to map them to clip
  // space.
  glUniform2f(loc(prog_ui_, "u_screen"), static_cast<float>(target.width),
              static_cast<float>(target.height));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, atlas_texture_);
  glUniform1i(loc(prog_ui_, "u_atlas"), 0);
  glUniform2f(loc(prog_ui_, "u_atlas_size"), atlas_size_.x, atlas_size_.y);
  glUniform1f(loc(prog_ui_, "u_sdf_step"), sdf_step_);
  glBindVertexArray(vao_ui_);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(ui_staging_.size()));
  count_draw();
}

}  // namespace lw
