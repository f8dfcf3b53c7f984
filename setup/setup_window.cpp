#include "setup/setup_window.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#include "setup/fonts.h"
#include "setup/launch_app.h"
#include "setup/registration.h"
#include "setup/render.h"
#include "setup/window_state.h"

namespace zanvel::installer {
namespace {

double monotonic_seconds() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

class GtkSetupWindow;
// The window that the worker's wake-ups reach; read and written on the main thread only.
GtkSetupWindow* live_window = nullptr;

struct SurfaceFree {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

class GtkSetupWindow final : public WindowPort {
 public:
  GtkSetupWindow(const SetupOptions& options, const SetupContext& context) : context_(context) {
    GtkSettings* settings = gtk_settings_get_default();
    int dpi = 0;
    gboolean animations = TRUE;
    if (settings != nullptr) g_object_get(settings, "gtk-xft-dpi", &dpi, "gtk-enable-animations", &animations, nullptr);
    const double xft_dpi = dpi > 0 ? dpi / 1024.0 : 0.0;
    const float scale = xft_dpi > 0 && xft_dpi <= 65535 ? static_cast<float>(xft_dpi / 96.0) : 1.0f;
    fonts_ = Fonts::load_system();
    machine_ = std::make_unique<SetupMachine>(
        SetupMachine::initial_state(options, installed(), !animations, scale, monotonic_seconds()), *this);
    const PixelSize size = pixmap_size(scale);
    pixmap_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
    build_window(size);
    live_window = this;
  }

  ~GtkSetupWindow() override {
    live_window = nullptr;
    if (deadline_source_ != 0) g_source_remove(deadline_source_);
  }

  bool ok() const { return window_ != nullptr && cairo_surface_status(pixmap_.get()) == CAIRO_STATUS_SUCCESS; }
  int exit_code() const { return machine_->state().exit_code; }

  void show() {
    redraw();
    gtk_widget_show_all(window_);
    update_ticking();
    arm_deadline();
  }

  void destroy() override {
    if (window_ == nullptr) return;
    GtkWidget* window = window_;
    window_ = nullptr;
    gtk_widget_destroy(window);
    gtk_main_quit();
  }

  void start_drag() override {
    if (window_ == nullptr || !press_.has_value()) return;
    gtk_window_begin_move_drag(GTK_WINDOW(window_), press_->button, press_->x_root, press_->y_root, press_->time);
  }

  bool installed() override {
    auto paths = resolve_paths();
    return paths && installed_version(*paths).has_value();
  }

  EventReceiver start_worker(bool force_webkit_missing) override {
    auto [sender, receiver] = make_channel(&GtkSetupWindow::wake_from_worker);
    const SetupContext context = context_;
    std::thread worker([sender = std::move(sender), force_webkit_missing, context]() mutable {
      install_worker(std::move(sender), force_webkit_missing, context);
    });
    worker.detach();
    return std::move(receiver);
  }

  void launch(const std::filesystem::path& program) override {
    if (auto launched = launch_app(program); !launched) std::fprintf(stderr, "launch Zanvel: %s\n", launched.error().display().c_str());
  }

 private:
  struct Press {
    int button;
    int x_root;
    int y_root;
    guint32 time;
  };

  void build_window(PixelSize size) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "Zanvel Setup");
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    gtk_widget_set_size_request(window_, size.width, size.height);
    gtk_widget_set_app_paintable(window_, TRUE);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) gtk_widget_set_visual(window_, visual);
    gtk_widget_add_events(window_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK);
    g_signal_connect(window_, "draw", G_CALLBACK(on_draw), this);
    g_signal_connect(window_, "motion-notify-event", G_CALLBACK(on_motion), this);
    g_signal_connect(window_, "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  }

  void redraw() {
    render(machine_->state(), fonts_, monotonic_seconds(), pixmap_.get());
    if (window_ != nullptr) gtk_widget_queue_draw(window_);
  }

  // Called from the worker thread: the window thread drains on its own loop, if the window
  // is still there.
  static void wake_from_worker() { g_idle_add(&GtkSetupWindow::drain_on_loop, nullptr); }

  static gboolean drain_on_loop(gpointer) {
    GtkSetupWindow* self = live_window;
    if (self == nullptr || self->window_ == nullptr) return G_SOURCE_REMOVE;
    self->machine_->drain(monotonic_seconds());
    self->after_change();
    return G_SOURCE_REMOVE;
  }

  void after_change() {
    if (window_ == nullptr) return;
    redraw();
    update_ticking();
    arm_deadline();
  }

  bool animated() const {
    const SetupWindowState& state = machine_->state();
    return !state.qa_mode && !state.reduced_motion;
  }

  void update_ticking() {
    if (window_ == nullptr) return;
    if (animated() && tick_id_ == 0) tick_id_ = gtk_widget_add_tick_callback(window_, on_tick, this, nullptr);
  }

  void arm_deadline() {
    if (deadline_source_ != 0) g_source_remove(deadline_source_);
    deadline_source_ = 0;
    const auto due = machine_->next_deadline();
    if (!due) return;
    const double wait = std::max(0.0, *due - monotonic_seconds());
    deadline_source_ = g_timeout_add(static_cast<guint>(std::ceil(wait * 1000.0)), on_deadline, this);
  }

  static gboolean on_deadline(gpointer data) {
    auto* self = static_cast<GtkSetupWindow*>(data);
    self->deadline_source_ = 0;
    self->machine_->advance(monotonic_seconds());
    self->after_change();
    return G_SOURCE_REMOVE;
  }

  static gboolean on_tick(GtkWidget*, GdkFrameClock*, gpointer data) {
    auto* self = static_cast<GtkSetupWindow*>(data);
    if (self->window_ == nullptr) return G_SOURCE_REMOVE;
    self->redraw();
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* self = static_cast<GtkSetupWindow*>(data);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, self->pixmap_.get(), 0, 0);
    cairo_paint(cr);
    return TRUE;
  }

  float logical(double device) const { return static_cast<float>(device / machine_->state().scale); }

  static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<GtkSetupWindow*>(data);
    self->machine_->pointer_moved(self->logical(event->x), self->logical(event->y));
    if (!self->animated()) self->redraw();
    return TRUE;
  }

  static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkSetupWindow*>(data);
    if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
    self->press_ = Press{static_cast<int>(event->button), static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                         event->time};
    self->machine_->clicked(self->logical(event->x), self->logical(event->y));
    self->press_.reset();
    self->after_change();
    return TRUE;
  }

  static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkSetupWindow*>(data);
    Key key = Key::Other;
    switch (event->keyval) {
      case GDK_KEY_Tab:
      case GDK_KEY_ISO_Left_Tab:
        key = Key::Tab;
        break;
      case GDK_KEY_Return:
      case GDK_KEY_KP_Enter:
        key = Key::Enter;
        break;
      case GDK_KEY_space:
        key = Key::Space;
        break;
      case GDK_KEY_Escape:
        key = Key::Escape;
        break;
      default:
        break;
    }
    self->machine_->key(key);
    self->after_change();
    return TRUE;
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkSetupWindow*>(data)->machine_->close_requested();
    return TRUE;
  }

  SetupContext context_;
  Fonts fonts_;
  std::unique_ptr<SetupMachine> machine_;
  std::unique_ptr<cairo_surface_t, SurfaceFree> pixmap_;
  GtkWidget* window_ = nullptr;
  guint tick_id_ = 0;
  guint deadline_source_ = 0;
  std::optional<Press> press_;
};

}  // namespace

int run_window(const SetupOptions& options, const SetupContext& context) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "zanvel-setup window error: window error: no display\n");
    return 1;
  }
  GtkSetupWindow window(options, context);
  if (!window.ok()) {
    std::fprintf(stderr, "zanvel-setup window error: window error: allocate pixmap\n");
    return 1;
  }
  window.show();
  gtk_main();
  return window.exit_code();
}

}  // namespace zanvel::installer
