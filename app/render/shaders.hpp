/*
 * Pairs a vertex and a fragment stage for each drawing pass, joined by varyings whose names and
 * types must match on both sides. Sky, ground, shadow and burst stages derive their corners from
 * gl_VertexID, so the vertex count and primitive type of the draw call decide the shape; lit, beam
 * and UI stages read theirs from attributes. Ground and lit colours go through the shared
 * apply_fog as their last step. Beams and bursts output colour already multiplied by its coverage,
 * while shadows and UI output plain colour beside alpha, so the two groups need different blend
 * functions.
 */
#pragma once
// GLSL ES 3.00 sources of the renderer's passes. Kept to what WebGL 2 accepts as well: no
// extensions, explicit precision, attribute locations in the source.

namespace lw::shaders {

// Shared by the passes that fog and light: the sun travels along u_sun_dir.
#define LW_LIGHT_UNIFORMS                                                  \
  "uniform vec3 u_sun_dir;\n"                                              \
  "uniform vec3 u_sun_colour;\n"                                           \
  "uniform vec3 u_ambient_sky;\n"                                          \
  "uniform vec3 u_ambient_ground;\n"                                       \
  "uniform vec3 u_fog_colour;\n"                                           \
  "uniform vec2 u_fog;\n"                                                  \
  "uniform vec3 u_camera;\n"                                               \
  "uniform float u_time;\n"                                                \
  "vec3 apply_fog(vec3 c, vec3 world) {\n"                                 \
  "  float d = length(world - u_camera);\n"                                \
  "  float f = clamp((d - u_fog.x) / max(u_fog.y - u_fog.x, 0.001), 0.0, 1.0);\n" \
  "  return mix(c, u_fog_colour, f * f * (3.0 - 2.0 * f));\n"              \
  "}\n"

// Three vertices without a buffer give the corners (-1,-1), (3,-1) and (-1,3), one triangle that
// covers the whole clip square. It writes z 0, not the far plane, so how it layers with other
// geometry depends on the depth state.
inline constexpr const char* sky_vs = R"(#version 300 es
out vec2 v_ndc;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  v_ndc = p;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Unprojects the pixel on the far plane and subtracts the camera position to get the view ray. The
// sun travels along u_sun_dir, so it is seen towards the negated vector, which must have unit
// length. The power of 900 makes a tight disc and the power of 24 a wide halo: 5 degrees off
// centre the disc adds about 0.05 and the halo 0.16.
inline constexpr const char* sky_fs = R"(#version 300 es
precision highp float;
in vec2 v_ndc;
uniform mat4 u_inv_view_proj;
uniform vec3 u_camera;
uniform vec3 u_sky_top;
uniform vec3 u_sky_horizon;
uniform vec3 u_fog_colour;
uniform vec3 u_sun_dir;
uniform vec3 u_sun_colour;
out vec4 o_colour;
void main() {
  vec4 p = u_inv_view_proj * vec4(v_ndc, 1.0, 1.0);
  vec3 dir = normalize(p.xyz / p.w - u_camera);
  float up = dir.y;
  vec3 c = mix(u_sky_horizon, u_sky_top, smoothstep(0.0, 0.55, up));
  c = mix(c, u_fog_colour, smoothstep(0.02, -0.05, up));
  float s = max(dot(dir, -u_sun_dir), 0.0);
  c += u_sun_colour * (pow(s, 900.0) * 1.5 + pow(s, 24.0) * 0.18);
  o_colour = vec4(c, 1.0);
}
)";

// Ids 0 to 3 give the corners in triangle strip order, for a square with side 2 * u_half. The
// fragment stage gets world positions, not offsets from u_centre, so the pattern stays put when
// the square is moved.
inline constexpr const char* ground_vs = R"(#version 300 es
uniform mat4 u_view_proj;
uniform vec3 u_centre;
uniform float u_half;
out vec3 v_world;
void main() {
  vec2 c = vec2((gl_VertexID & 1) == 1 ? 1.0 : -1.0, gl_VertexID >= 2 ? 1.0 : -1.0);
  vec3 w = vec3(u_centre.x + c.x * u_half, u_centre.y, u_centre.z + c.y * u_half);
  v_world = w;
  gl_Position = u_view_proj * vec4(w, 1.0);
}
)";

// The pattern fades by how many cells one pixel spans: the blend starts at 1/6 of a cell and is
// complete at 5/6, which also removes the lines. g is the distance to the nearest cell border in
// pixels, so lines keep their width on screen at any distance; the 1e-5 floor prevents a division
// by zero. GLSL's mod follows floor, so the checker runs on unbroken across zero: cells -1 and 0
// give 1 and 0.
inline constexpr const char* ground_fs = "#version 300 es\nprecision highp float;\n"
  LW_LIGHT_UNIFORMS R"(
in vec3 v_world;
uniform vec3 u_colour_a;
uniform vec3 u_colour_b;
uniform vec3 u_line;
uniform float u_cell;
out vec4 o_colour;
void main() {
  vec2 p = v_world.xz / u_cell;
  vec2 w = fwidth(p);
  // Far away a cell shrinks below a pixel: blend the pattern into its average before it shimmers.
  float blur = clamp(max(w.x, w.y) * 1.5 - 0.25, 0.0, 1.0);
  vec2 id = floor(p);
  float checker = mod(id.x + id.y, 2.0);
  vec3 base = mix(u_colour_a, u_colour_b, checker);
  base = mix(base, 0.5 * (u_colour_a + u_colour_b), blur);
  vec2 g = abs(fract(p - 0.5) - 0.5) / max(w, vec2(1e-5));
  float line = 1.0 - smoothstep(0.6, 1.6, min(g.x, g.y));
  // Every fifth line is a major line, so distances can be counted.
  vec2 p5 = p / 5.0;
  vec2 g5 = abs(fract(p5 - 0.5) - 0.5) / max(fwidth(p5), vec2(1e-5));
  float major = 1.0 - smoothstep(1.0, 2.2, min(g5.x, g5.y));
  base = mix(base, u_line, max(line * 0.7, major) * (1.0 - blur));
  float sun = max(-u_sun_dir.y, 0.0);
  vec3 c = base * (u_ambient_sky * 0.55 + u_sun_colour * sun * 0.7);
  o_colour = vec4(apply_fog(c, v_world), 1.0);
}
)";

// The instance matrix arrives as four columns because a mat4 attribute takes four locations.
// Adding 0.5 before the cast keeps a flag value stored as float from truncating to the number
// below. For a scale of (2,1,1) the cofactors are (1,2,2), so normal (1,1,0) becomes (1,2,0),
// tilted away from the stretched axis. The dot product is the determinant; its sign turns the
// normals of a mirrored instance outwards again. The length is left for the fragment stage to
// normalise.
inline constexpr const char* lit_vs = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 i_m0;
layout(location = 3) in vec4 i_m1;
layout(location = 4) in vec4 i_m2;
layout(location = 5) in vec4 i_m3;
layout(location = 6) in vec4 i_colour;
layout(location = 7) in vec4 i_params;
uniform mat4 u_view_proj;
uniform float u_time;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_colour;
out vec2 v_params;
void main() {
  mat4 m = mat4(i_m0, i_m1, i_m2, i_m3);
  vec3 world = (m * vec4(a_position, 1.0)).xyz;
  int flags = int(i_params.y + 0.5);
  if ((flags & 1) != 0) {
    // The highlighted ring breathes a little around its centre.
    float pulse = 0.5 + 0.5 * sin(u_time * 5.0);
    world = m[3].xyz + (world - m[3].xyz) * (1.0 + 0.06 * pulse);
  }
  // Cofactor matrix: right normals under non-uniform scale without an inverse per vertex.
  mat3 a = mat3(m);
  mat3 cof = mat3(cross(a[1], a[2]), cross(a[2], a[0]), cross(a[0], a[1]));
  v_normal = cof * a_normal * sign(dot(a[0], cof[0]));
  v_world = world;
  v_colour = i_colour;
  v_params = i_params.xy;
  gl_Position = u_view_proj * vec4(world, 1.0);
}
)";

// The order of the steps matters: flag 8 replaces the colour after lighting, embers and highlight,
// so none of them show, but the ghost's rim and the fog still apply. The wrapped diffuse reaches 0
// at ndl -0.35 and is about 0.26 at ndl 0; step() keeps gloss off that wrapped side. The char
// pattern is taken from world position, so it slides across a wreck that moves. A ghost with
// colour alpha 0.65 gets about 0.36 face on and 0.94 at its outline.
inline constexpr const char* lit_fs = "#version 300 es\nprecision highp float;\n"
  LW_LIGHT_UNIFORMS R"(
in vec3 v_world;
in vec3 v_normal;
in vec4 v_colour;
in vec2 v_params;
uniform float u_blend;
out vec4 o_colour;
void main() {
  vec3 n = normalize(v_normal);
  if (!gl_FrontFacing) n = -n;
  vec3 l = -u_sun_dir;
  vec3 v = normalize(u_camera - v_world);
  int flags = int(v_params.y + 0.5);
  bool highlight = (flags & 1) != 0;
  bool wrecked = (flags & 2) != 0;
  vec3 base = v_colour.rgb;
  float shine = 0.35;
  float ember = 0.0;
  if (wrecked) {
    vec3 q = v_world * 3.1;
    float pattern = sin(q.x * 2.3 + sin(q.z * 1.7)) * sin(q.y * 2.9 + 1.3) * sin(q.z * 2.1 + q.x);
    float charred = smoothstep(-0.35, 0.45, pattern);
    base = mix(mix(base, vec3(0.3), 0.55) * 0.35, vec3(0.05, 0.045, 0.043), charred * 0.8);
    ember = pow(max(pattern, 0.0), 5.0) * (0.55 + 0.45 * sin(u_time * 3.0 + q.x));
    shine = 0.04;
  }
  // Wrapped diffuse: the shadow side stays readable, which suits the toy look.
  float ndl = dot(n, l);
  float diffuse = clamp((ndl + 0.35) / 1.35, 0.0, 1.0);
  vec3 ambient = mix(u_ambient_ground, u_ambient_sky, n.y * 0.5 + 0.5);
  vec3 h = normalize(l + v);
  float specular = pow(max(dot(n, h), 0.0), 48.0) * shine * step(0.0, ndl);
  float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0);
  vec3 c = base * (ambient + u_sun_colour * diffuse * 0.85) + u_sun_colour * specular;
  c += rim * 0.18 * u_ambient_sky;
  c += base * v_params.x;
  c += vec3(1.0, 0.38, 0.06) * ember;
  if (highlight) {
    float pulse = 0.5 + 0.5 * sin(u_time * 5.0);
    c = mix(c, base * 1.4 + vec3(0.25), 0.35 + 0.4 * pulse);
    c += (0.4 + 0.6 * pulse) * rim * vec3(1.0, 1.0, 0.75);
  }
  if ((flags & 8) != 0) c = v_colour.rgb;
  // Colour alpha counts only in the translucent pass (u_blend 1); opaque shapes keep the frame opaque.
  float alpha = v_colour.a;
  if ((flags & 16) != 0) {
    // A ghost: faint across its faces, brighter where they turn away, so its outline reads.
    c += rim * 0.6 * vec3(0.8, 0.95, 1.0);
    alpha = clamp(v_colour.a * (0.55 + 0.9 * rim), 0.0, 1.0);
  }
  o_colour = vec4(apply_fog(c, v_world), mix(1.0, alpha, u_blend));
}
)";

// The attributes hold one value per shadow, so they must advance per instance while four strip
// vertices make the corners. The corners share the centre's height: the quad lies level and does
// not follow slopes.
inline constexpr const char* shadow_vs = R"(#version 300 es
layout(location = 0) in vec4 i_centre_radius;
layout(location = 1) in vec4 i_strength;
uniform mat4 u_view_proj;
out vec2 v_local;
out float v_strength;
void main() {
  vec2 c = vec2((gl_VertexID & 1) == 1 ? 1.0 : -1.0, gl_VertexID >= 2 ? 1.0 : -1.0);
  v_local = c;
  v_strength = i_strength.x;
  vec3 w = i_centre_radius.xyz + vec3(c.x, 0.0, c.y) * i_centre_radius.w;
  gl_Position = u_view_proj * vec4(w, 1.0);
}
)";

// Full strength up to 0.35 of the radius, half at 0.675 and nothing from 1 outwards, so the quad's
// corners, at about 1.41, stay empty and the blob is round.
inline constexpr const char* shadow_fs = R"(#version 300 es
precision mediump float;
in vec2 v_local;
in float v_strength;
out vec4 o_colour;
void main() {
  float r = length(v_local);
  float a = (1.0 - smoothstep(0.35, 1.0, r)) * v_strength;
  o_colour = vec4(0.05, 0.07, 0.12, a);
}
)";

// Positions are already in world space. The vertices of one beam must carry the same length,
// because the fragment stage uses the interpolated value as the segment's end.
inline constexpr const char* beam_vs = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_local;
layout(location = 2) in float a_length;
layout(location = 3) in vec4 a_colour;
uniform mat4 u_view_proj;
out vec2 v_local;
out float v_length;
out vec4 v_colour;
void main() {
  v_local = a_local;
  v_length = a_length;
  v_colour = a_colour;
  gl_Position = u_view_proj * vec4(a_position, 1.0);
}
)";

// Clamping along to the segment makes d the distance to its nearest point, which rounds the ends.
// At d 1 the white core has all but gone while the coloured glow is still about 0.43, so the
// geometry must reach well past one half-width or the glow is cut off.
inline constexpr const char* beam_fs = R"(#version 300 es
precision highp float;
in vec2 v_local;
in float v_length;
in vec4 v_colour;
uniform float u_time;
out vec4 o_colour;
void main() {
  float along = clamp(v_local.y, 0.0, v_length);
  float d = length(vec2(v_local.x, v_local.y - along));
  float core = exp(-d * d * 6.0);
  float glow = exp(-d * 1.1) * 1.3;
  float shimmer = 0.85 + 0.15 * sin(v_local.y * 1.3 - u_time * 40.0);
  vec3 c = (v_colour.rgb * glow + vec3(1.0, 0.97, 0.92) * core) * shimmer * v_colour.a;
  // Premultiplied with zero alpha: adds light without hiding what is behind.
  o_colour = vec4(c, 0.0);
}
)";

// Keeps no particle state: position, size and colour follow from age, seed and particle number, so
// a seed that changed during a burst would make its particles jump. The burst attributes must
// advance once per u_per_burst instances to match the pid arithmetic. With 64 per burst, 0 is the
// flash, 1 to 28 fire, 29 to 51 smoke or glitter, and 52 to 63 sparks. Smoke starts late, so its
// delay is added to life for the final age test. Particles outside their life put all six corners
// at one point beyond the clip volume and draw nothing.
inline constexpr const char* burst_vs = R"(#version 300 es
layout(location = 0) in vec4 i_centre_age;
layout(location = 1) in vec4 i_colour;
layout(location = 2) in vec4 i_size_seed;
uniform mat4 u_view_proj;
uniform vec3 u_cam_right;
uniform vec3 u_cam_up;
uniform int u_per_burst;
out vec2 v_uv;
out vec4 v_colour;
float hash(float n) { return fract(sin(n) * 43758.5453); }
void main() {
  int pid = gl_InstanceID - (gl_InstanceID / u_per_burst) * u_per_burst;
  float fid = float(pid);
  float share = fid / float(u_per_burst);
  float age = i_centre_age.w;
  float size = i_size_seed.x;
  float seed = i_size_seed.y;
  vec3 r = vec3(hash(seed * 0.131 + fid * 12.9898), hash(seed * 0.717 + fid * 78.233),
                hash(seed * 0.373 + fid * 39.425));
  float z = r.x * 2.0 - 1.0;
  float ang = r.y * 6.2831853;
  float s = sqrt(max(1.0 - z * z, 0.0));
  vec3 dir = normalize(vec3(s * cos(ang), abs(z) * 0.9 + 0.15, s * sin(ang)));
  vec3 pos = i_centre_age.xyz;
  float radius;
  vec4 colour;
  float life;
  if (pid == 0) {  // the flash
    life = 0.22;
    float t = clamp(age / life, 0.0, 1.0);
    radius = size * (1.2 + 2.2 * t);
    colour = vec4(vec3(1.0, 0.95, 0.8) * (1.0 - t) * 1.2, 0.0);
  } else if (share < 0.45) {  // fire
    life = 0.55 + 0.35 * r.z;
    float t = clamp(age / life, 0.0, 1.0);
    float speed = (2.0 + 3.0 * r.z) * size;
    pos += dir * speed * (1.0 - exp(-age * 5.0)) / 1.6;
    radius = size * (0.55 + 0.7 * r.x) * (1.0 + 0.8 * t);
    vec3 hot = mix(vec3(1.0, 0.95, 0.65), i_colour.rgb, smoothstep(0.0, 0.4, t));
    float fade = (1.0 - t) * (1.0 - t);
    colour = vec4(hot * fade * 1.5, 0.4 * fade);
  } else if (share < 0.8 && i_size_seed.z < 0.5) {  // no smoke: glitter drifting up and out
    life = 0.9 + 0.6 * r.x;
    float t = clamp(age / life, 0.0, 1.0);
    float speed = (2.5 + 2.5 * r.z) * size;
    pos += dir * speed * (1.0 - exp(-age * 2.5)) / 1.2 + vec3(0.0, age * 0.6 * size, 0.0);
    radius = size * 0.16 * (1.0 - 0.5 * t);
    colour = vec4(mix(vec3(1.0), i_colour.rgb, 0.5) * (1.0 - t) * 1.4, 0.0);
  } else if (share < 0.8) {  // smoke
    float start = 0.12 + 0.15 * r.y;
    life = 1.5 + 0.5 * r.x;
    float a = max(age - start, 0.0);
    float t = clamp(a / life, 0.0, 1.0);
    float speed = (1.0 + 1.6 * r.z) * size;
    pos += dir * speed * (1.0 - exp(-age * 3.0)) / 1.5 + vec3(0.0, a * 0.9 * size, 0.0);
    radius = size * (0.4 + 0.9 * t) * (0.7 + 0.6 * r.y);
    float alpha = 0.55 * smoothstep(0.0, 0.1, a) * (1.0 - t);
    colour = vec4(vec3(0.22, 0.21, 0.23) * alpha, alpha);
    life += start;
  } else {  // sparks
    life = 0.7 + 0.5 * r.y;
    float t = clamp(age / life, 0.0, 1.0);
    float speed = (7.0 + 6.0 * r.z) * size;
    pos += dir * speed * age + vec3(0.0, -4.9 * age * age, 0.0);
    radius = size * 0.09;
    colour = vec4(vec3(1.0, 0.85, 0.45) * (1.0 - t) * 1.5, 0.0);
  }
  int v = gl_VertexID;
  vec2 c = vec2((v == 1 || v == 2 || v == 4) ? 1.0 : -1.0, (v == 2 || v == 4 || v == 5) ? 1.0 : -1.0);
  v_uv = c;
  v_colour = colour;
  vec3 w = pos + (u_cam_right * c.x + u_cam_up * c.y) * radius;
  gl_Position = (age < 0.0 || age > life) ? vec4(2.0, 2.0, 2.0, 1.0) : u_view_proj * vec4(w, 1.0);
}
)";

// Scales colour and alpha together, as premultiplied output needs. One blend state then serves
// both kinds of particle: zero alpha only adds light, while smoke's alpha also covers what is
// behind.
inline constexpr const char* burst_fs = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_colour;
void main() {
  float r = length(v_uv);
  float soft = 1.0 - smoothstep(0.2, 1.0, r);
  o_colour = v_colour * soft;
}
)";

// Turns pixels with a top left origin into clip space, flipping y: on an 800 x 600 screen
// (400,150) becomes (0, 0.5). Params and mode must be equal at a quad's corners, or they would
// blend across it.
inline constexpr const char* ui_vs = R"(#version 300 es
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_local;
layout(location = 2) in vec4 a_colour;
layout(location = 3) in vec4 a_border;
layout(location = 4) in vec4 a_params;
layout(location = 5) in float a_mode;
uniform vec2 u_screen;
out vec2 v_local;
out vec4 v_colour;
out vec4 v_border;
out vec4 v_params;
out float v_mode;
void main() {
  v_local = a_local;
  v_colour = a_colour;
  v_border = a_border;
  v_params = a_params;
  v_mode = a_mode;
  gl_Position = vec4(a_position.x / u_screen.x * 2.0 - 1.0, 1.0 - a_position.y / u_screen.y * 2.0,
                     0.0, 1.0);
}
)";

// v_local has two meanings: atlas coordinates for text, pixels from the centre for shapes.
// Sampling with an explicit level keeps the texture reads valid inside the branches. For a shape
// with half size 50 x 20 and radius 8, the point (50,0) gives q (8,-12), dist 0 and coverage 0.5,
// and the centre gives dist -20. Coverage ends at dist 0.5, so a quad must reach half a pixel past
// the shape for a full soft edge. A border of width 2 changes to the fill around dist -2.
inline constexpr const char* ui_fs = R"(#version 300 es
precision highp float;
in vec2 v_local;
in vec4 v_colour;
in vec4 v_border;
in vec4 v_params;
in float v_mode;
uniform sampler2D u_atlas;
uniform vec2 u_atlas_size;   // texels
uniform float u_sdf_step;    // change of the stored distance per texel
out vec4 o_colour;
float glyph_coverage(vec2 uv, float w) {
  float d = textureLod(u_atlas, uv, 0.0).r;
  return smoothstep(0.5 - w, 0.5 + w, d);
}
void main() {
  // Derivatives first: they are only defined outside the branches below.
  vec2 uv_dx = dFdx(v_local), uv_dy = dFdy(v_local);
  if (v_mode > 0.5) {
    // The edge is half a screen pixel wide, measured by how many texels a pixel spans. (Taken
    // from fwidth of the sampled distance instead, it jumps between 2x2 pixel blocks on small
    // text, and blocks that get a hard edge lose thin strokes: a T without its bar.)
    float texels = max(length(uv_dx * u_atlas_size), length(uv_dy * u_atlas_size));
    float w = clamp(0.5 * texels * u_sdf_step, 0.004, 0.45);
    float a;
    if (texels > 1.5) {
      // Shrunk text: one sample a pixel can fall between the texels of a thin stroke.
      vec2 ox = 0.25 * uv_dx, oy = 0.25 * uv_dy;
      a = 0.25 * (glyph_coverage(v_local + ox + oy, w) + glyph_coverage(v_local + ox - oy, w) +
                  glyph_coverage(v_local - ox + oy, w) + glyph_coverage(v_local - ox - oy, w));
    } else {
      a = glyph_coverage(v_local, w);
    }
    o_colour = vec4(v_colour.rgb, v_colour.a * a);
    return;
  }
  // Signed distance to a rounded rectangle, in pixels; one pixel of it is the edge's smoothing.
  vec2 half_size = v_params.xy;
  float radius = v_params.z;
  vec2 q = abs(v_local) - half_size + radius;
  float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
  float coverage = clamp(0.5 - dist, 0.0, 1.0);
  vec4 c = v_colour;
  if (v_params.w > 0.0) {
    float inner = clamp(0.5 - (dist + v_params.w), 0.0, 1.0);
    c = mix(v_border, v_colour, inner);
  }
  o_colour = vec4(c.rgb, c.a * coverage);
}
)";

#undef LW_LIGHT_UNIFORMS

}  // namespace lw::shaders
