// Screenshots on the X display (run under scripts/with-display.sh, 1920x1080): capture_display
// beside bare MIT-SHM and plain GetImage reads of the same root, and with an own window to
// recompose; encode_jpeg and encode_png of a 1280-wide frame beside TurboJPEG and libpng on the
// same pixels; the BGRX to RGBA conversion of one 1920x1080 frame on its own.
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <cstdio>
#include <random>
#include <thread>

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

void BM_CaptureDisplay(benchmark::State& state) {
  auto& d = display();
  for (auto _ : state) {
    auto frame = d.screen->capture_display({d.id, false, false});
    if (!frame) state.SkipWithError("capture failed");
    benchmark::DoNotOptimize(frame);
  }
}

void BM_BgrxToRgba(benchmark::State& state) {
  const std::size_t pixels = 1920 * 1080;
  std::vector<std::uint8_t> bgrx(pixels * 4, 0x5a), rgba(pixels * 4);
  for (auto _ : state) {
    platform::screen::bgrx_to_rgba(bgrx.data(), rgba.data(), pixels);
    benchmark::DoNotOptimize(rgba.data());
  }
}

void BM_BareShmGetImage(benchmark::State& state) {
  auto& d = display();
  std::size_t size = std::size_t(d.width) * d.height * 4;
  int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  void* address = shmat(id, nullptr, 0);
  shmctl(id, IPC_RMID, nullptr);
  std::uint32_t segment = xcb_generate_id(d.x->get());
  xcb_shm_attach(d.x->get(), segment, id, 0);
  for (auto _ : state) {
    auto cookie = xcb_shm_get_image(d.x->get(), d.x->root(), 0, 0, d.width, d.height, ~0u,
                                    XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0);
    std::free(xcb_shm_get_image_reply(d.x->get(), cookie, nullptr));
    benchmark::DoNotOptimize(static_cast<std::uint8_t*>(address)[0]);
  }
  xcb_shm_detach(d.x->get(), segment);
  d.x->sync();
  shmdt(address);
}

void BM_PlainGetImage(benchmark::State& state) {
  auto& d = display();
  for (auto _ : state) {
    auto cookie = xcb_get_image(d.x->get(), XCB_IMAGE_FORMAT_Z_PIXMAP, d.x->root(), 0, 0, d.width,
                                d.height, ~0u);
    auto* reply = xcb_get_image_reply(d.x->get(), cookie, nullptr);
    benchmark::DoNotOptimize(reply);
    std::free(reply);
  }
}

void BM_CaptureDisplayWithOwnWindow(benchmark::State& state) {
  auto& d = display();
  xcb_window_t window = xcb_generate_id(d.x->get());
  std::uint32_t values[] = {0x0000ff, 1};
  xcb_create_window(d.x->get(), XCB_COPY_FROM_PARENT, window, d.x->root(), 200, 200, 400, 300, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, d.x->screen().root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  std::uint32_t pid = static_cast<std::uint32_t>(getpid());
  xcb_change_property(d.x->get(), XCB_PROP_MODE_REPLACE, window, d.x->atom("_NET_WM_PID"),
                      XCB_ATOM_CARDINAL, 32, 1, &pid);
  xcb_map_window(d.x->get(), window);
  d.x->sync();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (auto _ : state) {
    auto frame = d.screen->capture_display({d.id, false, false});
    if (!frame) state.SkipWithError("capture failed");
    benchmark::DoNotOptimize(frame);
  }
  xcb_destroy_window(d.x->get(), window);
  d.x->sync();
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

void BM_EncodeJpeg(benchmark::State& state) {
  const auto& pixels = frame_1280();
  for (auto _ : state) benchmark::DoNotOptimize(screen::encode_jpeg(pixels, 1280, 720, 70));
}

void BM_TurboJpegDirect(benchmark::State& state) {
  const auto& pixels = frame_1280();
  tjhandle handle = tjInitCompress();
  for (auto _ : state) {
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, pixels.data(), 1280, 1280 * 4, 720, TJPF_RGBA, &out, &size, TJSAMP_420, 70, 0);
    benchmark::DoNotOptimize(out);
    tjFree(out);
  }
  tjDestroy(handle);
}

void BM_EncodePng(benchmark::State& state) {
  const auto& pixels = frame_1280();
  for (auto _ : state) benchmark::DoNotOptimize(screen::encode_png(pixels, 1280, 720));
}

void BM_LibpngDirect(benchmark::State& state) {
  const auto& pixels = frame_1280();
  for (auto _ : state) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> out;
    png_set_write_fn(png, &out, [](png_structp p, png_bytep data, png_size_t length) {
      auto* target = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
      target->insert(target->end(), data, data + length);
    }, nullptr);
    png_set_IHDR(png, info, 1280, 720, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::size_t y = 0; y < 720; ++y) png_write_row(png, pixels.data() + y * 1280 * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    benchmark::DoNotOptimize(out);
  }
}

}  // namespace

BENCHMARK(BM_CaptureDisplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareShmGetImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BgrxToRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainGetImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureDisplayWithOwnWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboJpegDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngDirect)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
