// Screenshots on the X display (run under scripts/with-display.sh, 1920x1080): capture_display
// beside bare MIT-SHM and plain GetImage reads of the same root, and with an own window to
// recompose; encode_jpeg and encode_png of a 1280-wide frame beside TurboJPEG and libpng on the
// same pixels; the BGRX to RGBA conversion of one 1920x1080 frame on its own. The capture's floor
// is a bare shared-memory read followed by one read of its pixels: a capture hands out pixels,
// and a read whose pixels nobody reads never brings them to this core, which costs from nothing
// to as much as the read itself as the virtual CPUs move between cores. The contenders of each
// comparison run in turns, in a new order each turn, so that a busy machine and the caches treat
// them alike; each ratio is the median over the turns of the two times of one turn. Like the bare
// reads, capture_display blocks on the server's replies (it does not spin). Goals: capture at most
// 1.5x the shared-memory read and pass, at most 2x with an own window; the encoders within 1.1x
// of the bare libraries. Shown beside: the capture over the bare read alone, the plain read's
// time over the capture's (a plain read is bounded by the display's copy, not by the capture),
// and the capture with the pointer drawn in.
// Usage: screen_capture [ROUNDS] (default 200). Exits 1 when a goal is missed.
#include <png.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/verdict.h"
#include "core/screen/image.h"
#include "platform/linux/screen/root_grab.h"
#include "platform/linux/screen/x11_screen.h"

namespace {

using namespace zanvel;

struct Display {
  std::shared_ptr<platform::x11::XConnection> x;
  std::shared_ptr<platform::screen::X11Screen> screen;
  std::uint32_t id = 0;
  std::uint16_t width = 0, height = 0;
};

Display& display() {
  static Display d = [] {
    Display made;
    auto x = platform::x11::XConnection::open();
    if (!x) return made;
    made.x = *x;
    made.screen = *platform::screen::X11Screen::create(made.x);
    auto list = made.screen->list_displays();
    made.id = list->front().id;
    made.width = made.x->screen().width_in_pixels;
    made.height = made.x->screen().height_in_pixels;
    return made;
  }();
  return d;
}

// A 1280 × 720 frame with screen-like content: flat areas, edges and some noise.
const screen::Bytes& frame_1280() {
  static screen::Bytes pixels = [] {
    screen::Bytes p(std::size_t(1280) * 720 * 4);
    std::mt19937 random(7);
    for (std::size_t y = 0; y < 720; ++y) {
      for (std::size_t x = 0; x < 1280; ++x) {
        std::uint8_t* px = &p[(y * 1280 + x) * 4];
        bool text = (y / 12) % 3 == 0 && (x / 7) % 2 == 0;
        std::uint8_t base = text ? 30 : static_cast<std::uint8_t>(200 + (x * 40 / 1280));
        px[0] = base;
        px[1] = static_cast<std::uint8_t>(base + (random() % 5));
        px[2] = static_cast<std::uint8_t>(y < 60 ? 120 : base);
        px[3] = 255;
      }
    }
    return p;
  }();
  return pixels;
}

// A shared segment attached to the server, for the bare read.
struct BareSegment {
  explicit BareSegment(Display& d) : x(d.x->get()), size(std::size_t(d.width) * d.height * 4) {
    int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    address = shmat(id, nullptr, 0);
    shmctl(id, IPC_RMID, nullptr);
    segment = xcb_generate_id(x);
    xcb_shm_attach(x, segment, id, 0);
  }
  ~BareSegment() {
    xcb_shm_detach(x, segment);
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    shmdt(address);
  }
  xcb_connection_t* x;
  std::size_t size;
  void* address = nullptr;
  std::uint32_t segment = 0;
};

// Where the pixel read leaves its sum, so that the read is not left out.
volatile std::uint64_t pixel_sum;

// One read of every pixel of a segment, as any use of a frame makes.
void read_pixels(const void* address, std::size_t size) {
  const auto* words = static_cast<const std::uint64_t*>(address);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < size / sizeof(std::uint64_t); ++i) sum += words[i];
  pixel_sum = sum;
}

// An override-redirect window of this process, mapped for its lifetime.
struct OwnWindow {
  explicit OwnWindow(Display& d) : x(*d.x) {
    window = xcb_generate_id(x.get());
    std::uint32_t values[] = {0x0000ff, 1};
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, window, x.root(), 200, 200, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, x.screen().root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    xcb_map_window(x.get(), window);
    x.sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ~OwnWindow() {
    xcb_destroy_window(x.get(), window);
    x.sync();
  }
  platform::x11::XConnection& x;
  xcb_window_t window;
};

struct Contender {
  const char* name;
  std::function<void()> run;
  std::vector<double> ms{};
  double median() const { return bench::median(ms); }
};

// Runs the contenders in turns, `rounds` times each after two warm-up turns. Each turn takes
// them in a new order: what ran just before (and what it left in the caches) is not always the
// same contender's.
void run_in_turns(std::vector<Contender>& contenders, int rounds) {
  std::vector<Contender*> order;
  for (Contender& c : contenders) order.push_back(&c);
  std::mt19937 shuffler(11);
  for (int round = -2; round < rounds; ++round) {
    std::shuffle(order.begin(), order.end(), shuffler);
    for (Contender* c : order) {
      auto start = std::chrono::steady_clock::now();
      c->run();
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (round >= 0) c->ms.push_back(ms);
    }
  }
  for (Contender& c : contenders) std::printf("%-28s median %8.3f ms\n", c.name, c.median());
}

// The median over the rounds of a's time / b's time in the same round.
double ratio(const Contender& a, const Contender& b) { return bench::paired_ratio(a.ms, b.ms); }

void capture(Display& d, bool draw_cursor = false) {
  auto frame = d.screen->capture_display({d.id, draw_cursor, false});
  if (!frame) {
    std::fprintf(stderr, "capture failed: %s\n", frame.error().message().c_str());
    std::exit(2);
  }
}

void compare_captures(Display& d, int rounds, bench::Verdicts& verdicts) {
  BareSegment bare(d);
  auto* c = d.x->get();
  auto bare_read = [&] {
    std::free(xcb_shm_get_image_reply(c, xcb_shm_get_image(c, d.x->root(), 0, 0, d.width, d.height, ~0u,
                                                            XCB_IMAGE_FORMAT_Z_PIXMAP, bare.segment, 0),
                                      nullptr));
  };
  auto bare_read_and_pass = [&] {
    bare_read();
    read_pixels(bare.address, bare.size);
  };
  std::vector<Contender> plain_and_shm = {
      {"capture_display", [&] { capture(d); }},
      {"bare MIT-SHM GetImage, read", bare_read_and_pass},
      {"bare MIT-SHM GetImage", bare_read},
      {"plain GetImage",
       [&] {
         std::free(xcb_get_image_reply(
             c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, d.x->root(), 0, 0, d.width, d.height, ~0u), nullptr));
       }},
  };
  std::printf("capture of %ux%u, %d rounds\n", d.width, d.height, rounds);
  run_in_turns(plain_and_shm, rounds);
  verdicts.at_most("capture / shared-memory read and pass", ratio(plain_and_shm[0], plain_and_shm[1]), 1.5);
  std::printf("%-40s %6.2f\n", "capture / shared-memory read alone", ratio(plain_and_shm[0], plain_and_shm[2]));
  std::printf("%-40s %6.2f\n", "plain read / capture", ratio(plain_and_shm[3], plain_and_shm[0]));

  // As the screenshots take it: with the pointer drawn in. Shown, no goal.
  std::vector<Contender> with_cursor = {
      {"capture_display, cursor", [&] { capture(d, true); }},
      {"bare MIT-SHM GetImage, read", bare_read_and_pass},
  };
  run_in_turns(with_cursor, rounds);
  std::printf("%-40s %6.2f\n", "capture with cursor / read and pass", ratio(with_cursor[0], with_cursor[1]));

  OwnWindow own(d);
  std::vector<Contender> with_own = {
      {"capture_display, own window", [&] { capture(d); }},
      {"bare MIT-SHM GetImage, read", bare_read_and_pass},
  };
  run_in_turns(with_own, rounds);
  verdicts.at_most("capture with own window / shared-memory read and pass", ratio(with_own[0], with_own[1]), 2.0);
}

void libpng_direct(const screen::Bytes& pixels) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<std::uint8_t> out;
  png_set_write_fn(png, &out, [](png_structp p, png_bytep data, png_size_t length) {
    auto* target = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
    target->insert(target->end(), data, data + length);
  }, nullptr);
  png_set_IHDR(png, info, 1280, 720, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::size_t y = 0; y < 720; ++y) png_write_row(png, pixels.data() + y * 1280 * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

void compare_encoders(int rounds, bench::Verdicts& verdicts) {
  const auto& pixels = frame_1280();
  tjhandle handle = tjInitCompress();
  std::vector<Contender> jpeg = {
      {"encode_jpeg", [&] { (void)screen::encode_jpeg(pixels, 1280, 720, 70); }},
      {"TurboJPEG", [&] {
         unsigned char* out = nullptr;
         unsigned long size = 0;
         tjCompress2(handle, pixels.data(), 1280, 1280 * 4, 720, TJPF_RGBA, &out, &size, TJSAMP_420, 70, 0);
         tjFree(out);
       }}};
  std::printf("encoding of 1280x720, %d rounds\n", rounds);
  run_in_turns(jpeg, rounds);
  tjDestroy(handle);
  verdicts.at_most("encode_jpeg / TurboJPEG", ratio(jpeg[0], jpeg[1]), 1.1);
  std::vector<Contender> png = {{"encode_png", [&] { (void)screen::encode_png(pixels, 1280, 720); }},
                                {"libpng", [&] { libpng_direct(pixels); }}};
  run_in_turns(png, std::max(3, rounds / 20));
  verdicts.at_most("encode_png / libpng", ratio(png[0], png[1]), 1.1);
}

void time_conversion(int rounds) {
  const std::size_t pixels = 1920 * 1080;
  std::vector<std::uint8_t> bgrx(pixels * 4, 0x5a), rgba(pixels * 4);
  std::vector<Contender> conversion = {
      {"BGRX to RGBA, 1920x1080", [&] { platform::screen::bgrx_to_rgba(bgrx.data(), rgba.data(), pixels); }}};
  run_in_turns(conversion, rounds);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  Display& d = display();
  if (!d.screen) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  bench::Verdicts verdicts;
  compare_captures(d, rounds, verdicts);
  time_conversion(rounds);
  compare_encoders(rounds, verdicts);
  return verdicts.exit_code();
}
