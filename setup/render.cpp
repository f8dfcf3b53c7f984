#include "setup/render.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace zanvel::installer {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

struct Rgba {
  double r, g, b, a;
};

struct Face {
  enum class Expression { Neutral, Happy, Cross };
  Expression expression = Expression::Neutral;
  float lift = 0.0f;
  float openness = 1.0f;
  float pupil_scale = 1.0f;
  float gaze_x = 0.0f, gaze_y = 0.0f;
};

void set_colour(cairo_t* cr, Rgba colour) { cairo_set_source_rgba(cr, colour.r / 255, colour.g / 255, colour.b / 255, colour.a / 255); }

// The rounded rectangle in device pixels; false for an empty one.
bool rounded_rect_path(cairo_t* cr, double x, double y, double w, double h, double radius, double scale) {
  x *= scale, y *= scale, w *= scale, h *= scale, radius *= scale;
  if (!(w > 0) || !(h > 0)) return false;
  const double r = std::min({radius, w / 2, h / 2});
  const double k = 0.5522848 * r;
  cairo_new_path(cr);
  cairo_move_to(cr, x + r, y);
  cairo_line_to(cr, x + w - r, y);
  cairo_curve_to(cr, x + w - r + k, y, x + w, y + r - k, x + w, y + r);
  cairo_line_to(cr, x + w, y + h - r);
  cairo_curve_to(cr, x + w, y + h - r + k, x + w - r + k, y + h, x + w - r, y + h);
  cairo_line_to(cr, x + r, y + h);
  cairo_curve_to(cr, x + r - k, y + h, x, y + h - r + k, x, y + h - r);
  cairo_line_to(cr, x, y + r);
  cairo_curve_to(cr, x, y + r - k, x + r - k, y, x + r, y);
  cairo_close_path(cr);
  return true;
}

void quad_to(cairo_t* cr, double x0, double y0, double cx, double cy, double x1, double y1) {
  cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x1 + 2.0 / 3 * (cx - x1), y1 + 2.0 / 3 * (cy - y1), x1, y1);
}

void draw_focus_ring(cairo_t* cr, double x, double y, double w, double h, double radius, double scale) {
  if (!rounded_rect_path(cr, x - 3, y - 3, w + 6, h + 6, radius + 3, scale)) return;
  set_colour(cr, {143, 222, 255, 245});
  cairo_set_line_width(cr, 2 * scale);
  cairo_set_miter_limit(cr, 4);
  cairo_stroke(cr);
}

Rgba glow_colour(Phase phase) {
  switch (phase) {
    case Phase::Waking:
      return {179, 224, 255, 26};
    case Phase::Ready:
    case Phase::Installing:
      return {56, 189, 247, 28};
    case Phase::Finished:
      return {64, 214, 122, 34};
    case Phase::Failed:
      return {245, 71, 92, 44};
  }
  return {0, 0, 0, 0};
}

float animation_clock(const SetupWindowState& state, double now) {
  if (!state.options.qa_state) return static_cast<float>(now - state.started_at);
  return state.options.qa_state->phase == QaState::Phase::Waking ? 0.12f : 1.5f;
}

struct Targets {
  Face face;
  float rate = 12.0f;
};

Targets face_targets(const SetupWindowState& state, float t, bool is_static) {
  Targets targets;
  Face& face = targets.face;
  switch (state.phase.phase) {
    case Phase::Waking:
      face.lift = is_static ? -0.5f : 0.0f;
      face.openness = is_static ? 0.45f : (t < state.face.wake ? 0.0f : 1.06f);
      face.pupil_scale = is_static ? 0.9f : 1.0f;
      targets.rate = 9;
      break;
    case Phase::Ready:
      face.openness = 1.06f;
      face.gaze_x = state.pointer_x;
      face.gaze_y = state.pointer_y;
      targets.rate = 13;
      break;
    case Phase::Installing: {
      const float p = std::clamp(state.phase.progress, 0.0f, 1.0f);
      face.openness = 0.92f;
      face.pupil_scale = is_static ? 0.9f : 0.88f;
      face.gaze_x = p * 1.6f - 0.8f;
      face.gaze_y = 0.55f;
      break;
    }
    case Phase::Finished:
      face.expression = Face::Expression::Happy;
      face.lift = is_static ? -0.6f : -1.4f * std::abs(std::sin(7 * t));
      break;
    case Phase::Failed:
      face.expression = Face::Expression::Cross;
      break;
  }
  return targets;
}

// Smoothing, the wake hop and the blink of one animated frame.
Face animate(SetupWindowState& state, const Targets& targets, float t) {
  FaceAnimation& anim = state.face;
  const float dt = anim.last_frame > 0 ? std::clamp(t - anim.last_frame, 0.001f, 0.1f) : 1.0f / 60.0f;
  anim.last_frame = t;
  const float gaze_step = 1 - std::exp(-targets.rate * dt);
  anim.gaze_x += (targets.face.gaze_x - anim.gaze_x) * gaze_step;
  anim.gaze_y += (targets.face.gaze_y - anim.gaze_y) * gaze_step;
  anim.openness += (targets.face.openness - anim.openness) * (1 - std::exp(-9 * dt));
  Face face = targets.face;
  face.gaze_x = anim.gaze_x;
  face.gaze_y = anim.gaze_y;
  face.openness = anim.openness;
  const Phase phase = state.phase.phase;
  if (phase == Phase::Waking || phase == Phase::Ready || phase == Phase::Installing) {
    const float d = t - anim.wake;
    if (d >= 0 && d < 0.55f) {
      const float s = std::sin(d / 0.55f * kPi);
      face.lift -= 1.4f * s;
      face.openness *= 1 + 0.3f * s;
      face.pupil_scale *= 1 - 0.25f * s;
    }
  }
  if (phase == Phase::Ready || phase == Phase::Installing) {
    if (anim.next_blink <= t) {
      anim.last_blink = t;
      anim.random = anim.random * 6364136223846793005ull + 1442695040888963407ull;
      const float f = std::bit_cast<float>(static_cast<std::uint32_t>(0x3F800000u | (anim.random >> 40)));
      anim.next_blink = t + 2.2f + 3.3f * (f - 1);
    }
    const float u = t - anim.last_blink;
    if (u < 0.16f) face.openness *= 1 + std::sin(-u / 0.16f * kPi);
  }
  return face;
}

void draw_eye(cairo_t* cr, const Face& face, double x, double y, double e, double h, double scale) {
  cairo_save(cr);
  cairo_scale(cr, scale, scale);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_set_line_width(cr, std::max(0.26 * e * scale, 1.4) / scale);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_new_path(cr);
  if (face.expression == Face::Expression::Happy) {
    cairo_move_to(cr, x - e / 2, y + 0.12 * h);
    quad_to(cr, x - e / 2, y + 0.12 * h, x, y - 0.42 * h, x + e / 2, y + 0.12 * h);
    cairo_stroke(cr);
  } else if (face.expression == Face::Expression::Cross) {
    cairo_move_to(cr, x - 0.42 * e, y - 0.42 * e);
    cairo_line_to(cr, x + 0.42 * e, y + 0.42 * e);
    cairo_move_to(cr, x + 0.42 * e, y - 0.42 * e);
    cairo_line_to(cr, x - 0.42 * e, y + 0.42 * e);
    cairo_stroke(cr);
  } else {
    const double o = std::clamp(static_cast<double>(face.openness), 0.0, 1.4);
    if (o < 0.16) {
      cairo_move_to(cr, x - e / 2, y);
      quad_to(cr, x - e / 2, y, x, y + 0.22 * h, x + e / 2, y);
      cairo_stroke(cr);
    } else {
      const double g = h * std::max(o, 1.0);
      const double b = std::max(1 - o, 0.22) * g;
      const double i = y + g / 2 - b;
      const double j = i + 0.7 * b;
      cairo_move_to(cr, x - e, y - g);
      cairo_line_to(cr, x + e, y - g);
      cairo_line_to(cr, x + e, j);
      quad_to(cr, x + e, j, x, i - 1.1 * b, x - e, j);
      cairo_close_path(cr);
      cairo_clip(cr);
      cairo_save(cr);
      cairo_translate(cr, x, y);
      cairo_scale(cr, e / 2, g / 2);
      cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
      cairo_restore(cr);
      cairo_fill_preserve(cr);
      cairo_clip(cr);
      const double r = 0.3 * e * face.pupil_scale;
      const double px = x + std::max(e / 2 - r - 0.05 * e, 0.0) * face.gaze_x;
      const double py = y + std::max(g / 2 - r - 0.05 * e, 0.0) * face.gaze_y;
      cairo_new_path(cr);
      cairo_arc(cr, px, py, r, 0, 2 * std::numbers::pi);
      cairo_set_source_rgba(cr, 0, 0, 0, 1);
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);
}

void draw_background(cairo_t* cr, Phase phase, double scale) {
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  if (!rounded_rect_path(cr, 1, 1, 438, 318, 22, scale)) return;
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_fill_preserve(cr);
  const Rgba glow = glow_colour(phase);
  cairo_pattern_t* gradient = cairo_pattern_create_radial(220 * scale, 108 * scale, 0, 220 * scale, 108 * scale, 190 * scale);
  cairo_pattern_add_color_stop_rgba(gradient, 0, glow.r / 255, glow.g / 255, glow.b / 255, glow.a / 255);
  cairo_pattern_add_color_stop_rgba(gradient, 1, glow.r / 255, glow.g / 255, glow.b / 255, 0);
  cairo_set_source(cr, gradient);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(gradient);
  set_colour(cr, {255, 255, 255, 42});
  cairo_set_line_width(cr, std::max(scale, 1.0));
  cairo_set_miter_limit(cr, 4);
  cairo_stroke(cr);
}

void draw_close_box(cairo_t* cr, const SetupWindowState& state, double scale) {
  const bool hovered = state.hover == Target::CloseBox;
  if (hovered && rounded_rect_path(cr, 400, 12, 28, 28, 8, scale)) {
    set_colour(cr, {255, 255, 255, 36});
    cairo_fill(cr);
  }
  if (state.focus_ring_visible && state.focus == Target::CloseBox) draw_focus_ring(cr, 400, 12, 28, 28, 8, scale);
  cairo_new_path(cr);
  cairo_move_to(cr, 409.5 * scale, 21.5 * scale);
  cairo_line_to(cr, 418.5 * scale, 30.5 * scale);
  cairo_move_to(cr, 418.5 * scale, 21.5 * scale);
  cairo_line_to(cr, 409.5 * scale, 30.5 * scale);
  set_colour(cr, {255, 255, 255, hovered ? 235.0 : 150.0});
  cairo_set_line_width(cr, 1.6 * scale);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_miter_limit(cr, 4);
  cairo_stroke(cr);
}

void draw_eyes(cairo_t* cr, const Face& face, double scale) {
  const double e = std::min(0.33 * 108, 0.28 * 160);
  const double h = 1.38 * e;
  const double cx = 220 + 0.22 * e * face.gaze_x;
  const double y = 96 + e * face.lift / 9 + 0.165 * e * face.gaze_y;
  draw_eye(cr, face, cx - 0.71 * e, y, e, h, scale);
  draw_eye(cr, face, cx + 0.71 * e, y, e, h, scale);
}

struct Canvas {
  cairo_surface_t* surface;
  float scale;
};

void draw_centred(Canvas canvas, const Font* font, std::string_view text, float size, TextColor colour, float baseline) {
  if (font == nullptr || text.empty()) return;
  cairo_surface_flush(canvas.surface);
  const float pixel_size = size * canvas.scale;
  const float width = font->measure(text, pixel_size);
  font->draw(cairo_image_surface_get_data(canvas.surface), cairo_image_surface_get_width(canvas.surface),
             cairo_image_surface_get_height(canvas.surface), cairo_image_surface_get_stride(canvas.surface), text,
             220 * canvas.scale - width / 2, baseline * canvas.scale, pixel_size, colour);
  cairo_surface_mark_dirty(canvas.surface);
}

constexpr TextColor kTitle{255, 255, 255, 245};
constexpr TextColor kBody{255, 255, 255, 175};

void draw_texts(Canvas canvas, const SetupWindowState& state, const Fonts& fonts) {
  const Font* title = fonts.title();
  const Font* body = fonts.body();
  const SetupPhase& phase = state.phase;
  switch (phase.phase) {
    case Phase::Waking:
      draw_centred(canvas, title, "Zanvel", 22, kTitle, 204);
      break;
    case Phase::Ready:
      draw_centred(canvas, title, "Zanvel", 22, kTitle, 180);
      draw_centred(canvas, body, phase.is_update ? "Ready to update your copy" : "Ready to install for your account", 13, kBody, 204);
      break;
    case Phase::Installing:
      draw_centred(canvas, title, "Zanvel", 22, kTitle, 180);
      draw_centred(canvas, body, phase.text, 13, kBody, 214);
      break;
    case Phase::Finished:
      draw_centred(canvas, title, "Zanvel", 22, kTitle, 186);
      draw_centred(canvas, body, phase.text, 14, {64, 214, 122, 245}, 218);
      break;
    case Phase::Failed: {
      draw_centred(canvas, title, "Setup could not finish", 17, {255, 143, 153, 245}, 172);
      const std::vector<std::string> lines = wrap_message(body, phase.text, canvas.scale);
      for (std::size_t k = 0; k < lines.size() && k < 3; ++k) {
        draw_centred(canvas, body, lines[k], 12.5f, {255, 255, 255, 185}, 194 + static_cast<float>(k) * 1.38f * 12.5f);
      }
      break;
    }
  }
}

void draw_progress(cairo_t* cr, float progress, double scale) {
  if (rounded_rect_path(cr, 64, 240, 312, 6, 3, scale)) {
    set_colour(cr, {255, 255, 255, 36});
    cairo_fill(cr);
  }
  if (rounded_rect_path(cr, 64, 240, 312 * std::min(std::max(progress, 0.03f), 1.0f), 6, 3, scale)) {
    set_colour(cr, {56, 189, 247, 255});
    cairo_fill(cr);
  }
}

void draw_button(Canvas canvas, cairo_t* cr, const SetupWindowState& state, const Fonts& fonts) {
  const double scale = canvas.scale;
  if (rounded_rect_path(cr, 128, 224, 184, 42, 21, scale)) {
    set_colour(cr, state.hover == Target::Button ? Rgba{102, 208, 252, 255} : Rgba{56, 189, 247, 255});
    cairo_fill(cr);
  }
  if (state.focus_ring_visible && state.focus == Target::Button) draw_focus_ring(cr, 128, 224, 184, 42, 21, scale);
  const char* label = state.phase.phase == Phase::Failed ? "Retry" : state.phase.is_update ? "Update Zanvel" : "Install Zanvel";
  draw_centred(canvas, fonts.title(), label, 14, {8, 26, 41, 255}, 250);
}

bool is_space(std::string_view text, std::size_t at, std::size_t& length) {
  static constexpr std::string_view kSpaces[] = {"\t", "\n", "\v", "\f", "\r", " ", "\u0085", "\u00a0", "\u1680", "\u2000",
                                                 "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
                                                 "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
  for (std::string_view space : kSpaces) {
    if (text.substr(at).starts_with(space)) {
      length = space.size();
      return true;
    }
  }
  return false;
}

}  // namespace

PixelSize pixmap_size(float scale) {
  return {static_cast<int>(std::lround(std::max(scale * 440.0f, 1.0f))), static_cast<int>(std::lround(std::max(scale * 320.0f, 1.0f)))};
}

std::vector<std::string> wrap_message(const Font* font, std::string_view message, float scale) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i < message.size();) {
    std::size_t length = 0;
    if (is_space(message, i, length)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      i += length;
    } else {
      word += message[i++];
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& next : words) {
    const std::string joined = line.empty() ? next : line + " " + next;
    if (line.empty() || font == nullptr || font->measure(joined, 12.5f * scale) <= 368.0f * scale) {
      line = joined;
    } else {
      lines.push_back(std::move(line));
      line = next;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

void render(SetupWindowState& state, const Fonts& fonts, double now, cairo_surface_t* surface) {
  const double scale = state.scale;
  const bool is_static = state.options.qa_state.has_value() || state.reduced_motion;
  const float t = animation_clock(state, now);
  const Targets targets = face_targets(state, t, is_static);
  const Face face = is_static ? targets.face : animate(state, targets, t);
  cairo_t* cr = cairo_create(surface);
  const Phase phase = state.phase.phase;
  draw_background(cr, phase, scale);
  if (phase != Phase::Installing || state.qa_mode) draw_close_box(cr, state, scale);
  draw_eyes(cr, face, scale);
  cairo_surface_flush(surface);
  const Canvas canvas{surface, state.scale};
  draw_texts(canvas, state, fonts);
  if (phase == Phase::Installing) draw_progress(cr, state.phase.progress, scale);
  if (phase == Phase::Ready || phase == Phase::Failed) draw_button(canvas, cr, state, fonts);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
}

}  // namespace zanvel::installer
