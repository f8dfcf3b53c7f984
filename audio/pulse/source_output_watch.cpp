#include "audio/pulse/source_output_watch.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <utility>

namespace zanvel::audio {
namespace {

std::string property(const pa_proplist* properties, const char* key) {
  const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
  return value ? std::string(value) : std::string();
}

// All state is touched on the main loop's thread, or under its lock before it runs.
class PulseSourceOutputWatch final : public SourceOutputWatch {
 public:
  PulseSourceOutputWatch(Changed changed, Lost lost) : changed_(std::move(changed)), lost_(std::move(lost)) {}

  ~PulseSourceOutputWatch() override {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_set_subscribe_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    if (context_) pa_context_unref(context_);
    pa_threaded_mainloop_free(loop_);
  }

  std::expected<void, std::string> start() {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return std::unexpected(std::string("PulseAudio: could not make a main loop"));
    pa_threaded_mainloop_set_name(loop_, "zanvel-pa-watch");
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Zanvel call watch");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Zanvel call watch", properties);
    pa_proplist_free(properties);
    if (!context_) return std::unexpected(std::string("PulseAudio: could not make a context"));
    pa_context_set_state_callback(context_, &PulseSourceOutputWatch::on_state, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return std::unexpected(std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_)));
    }
    pa_threaded_mainloop_lock(loop_);
    if (pa_threaded_mainloop_start(loop_) < 0) {
      pa_threaded_mainloop_unlock(loop_);
      return std::unexpected(std::string("PulseAudio: could not start the main loop"));
    }
    // Waits for the connection to be made or refused; on_state signals each change.
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(state)) {
        std::string error = std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_));
        pa_threaded_mainloop_unlock(loop_);
        return std::unexpected(std::move(error));
      }
      pa_threaded_mainloop_wait(loop_);
    }
    connected_ = true;
    pa_context_set_subscribe_callback(context_, &PulseSourceOutputWatch::on_event, this);
    pa_operation_unref(pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT, nullptr, nullptr));
    pa_operation_unref(pa_context_get_source_output_info_list(context_, &PulseSourceOutputWatch::on_listed, this));
    pa_threaded_mainloop_unlock(loop_);
    return {};
  }

 private:
  static void on_state(pa_context* context, void* self_ptr) {
    auto* self = static_cast<PulseSourceOutputWatch*>(self_ptr);
    const pa_context_state_t state = pa_context_get_state(context);
    if (self->connected_ && !PA_CONTEXT_IS_GOOD(state)) {
      self->connected_ = false;
      if (self->lost_) self->lost_(std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context)));
    }
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  // The first listing: every source output, then one report.
  static void on_listed(pa_context*, const pa_source_output_info* info, int eol, void* self_ptr) {
    auto* self = static_cast<PulseSourceOutputWatch*>(self_ptr);
    if (eol) {
      self->report();
      return;
    }
    if (info) self->outputs_[info->index] = describe(*info);
  }

  // One source output asked for after an event; removed when it is gone by then.
  static void on_one(pa_context*, const pa_source_output_info* info, int eol, void* self_ptr) {
    auto* self = static_cast<PulseSourceOutputWatch*>(self_ptr);
    if (info) {
      self->outputs_[info->index] = describe(*info);
      self->report();
    }
    (void)eol;
  }

  static void on_event(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self_ptr) {
    auto* self = static_cast<PulseSourceOutputWatch*>(self_ptr);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT) return;
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) {
      if (self->outputs_.erase(index) > 0) self->report();
      return;
    }
    pa_operation* asked = pa_context_get_source_output_info(context, index, &PulseSourceOutputWatch::on_one, self);
    if (asked) pa_operation_unref(asked);
  }

  static SourceOutput describe(const pa_source_output_info& info) {
    return {property(info.proplist, PA_PROP_APPLICATION_PROCESS_BINARY),
            property(info.proplist, PA_PROP_APPLICATION_ID), property(info.proplist, PA_PROP_APPLICATION_PROCESS_ID)};
  }

  void report() {
    if (changed_) changed_(outputs_);
  }

  Changed changed_;
  Lost lost_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool connected_ = false;
  SourceOutputs outputs_;
};

}  // namespace

std::expected<std::unique_ptr<SourceOutputWatch>, std::string> watch_source_outputs(SourceOutputWatch::Changed changed,
                                                                                   SourceOutputWatch::Lost lost) {
  auto watch = std::make_unique<PulseSourceOutputWatch>(std::move(changed), std::move(lost));
  if (auto started = watch->start(); !started) return std::unexpected(started.error());
  return watch;
}

}  // namespace zanvel::audio
