// The light-engine column's side of the worker: its callback (worker thread:
// it only queues the event), and the 80 ms poll that shows what it queued:
// the status, the read-outs and the log.
#include <fmt/format.h>

#include <string_view>

#include "vextrel/app_gui/app.h"
#include "vextrel/app_gui/light_engine_text.h"
#include "vextrel/dlpc/link_events.h"

namespace app_gui {

void App::_dlpc_on_event(const dlpc::LinkEvent& event) {
  _dlpc_log_q->put(event);
}

void App::_poll_dlpc() {
  if (_poll_job) _poll_job->drain();  // what the 80 ms timer does
}

void App::_dlpc_handle(const dlpc::LinkEvent& event) {
  if (const auto* status = std::get_if<dlpc::Status>(&event)) {
    const auto kind = status->kind;
    interp_.call({lbl_dlpc_st, "configure", "-text", dlpc::text_of(*status), "-foreground",
                  kind == dlpc::Status::Kind::kConnected ? STATUS_OK
                  : status->is_trouble()                 ? STATUS_WARN
                                                         : STATUS_IDLE});
  } else if (const auto* reply = std::get_if<dlpc::Received>(&event)) {
    _dlpc_show_reply(reply->frame);
  }
  _dlpc_log(dlpc::text_of(event), dlpc::is_alert(event));
  if (const auto* reply = std::get_if<dlpc::Received>(&event); reply && !_pd_seq.empty()) {
    _pd_on_reply(reply->frame);
  }
}

void App::_dlpc_show_reply(const dlpc::Frame& frame) {
  // Replies are matched to temperature queries by order alone: a reply of
  // another form leaves the label pending for the next temperature reply.
  // Each read-out's line goes into the log just before the reply's own.
  if (const auto value = temperature_of(frame); value && !_tl_order.empty()) {
    const std::string which = std::move(_tl_order.front());
    _tl_order.pop_front();
    const std::string text = which + ": " + *value + "°C";
    interp_.set_var(which == "DMD" ? var_dmd : var_lamp, text);
    _dlpc_log(text);
  }
  if (const auto current = current_of(frame)) {
    interp_.set_var(var_current, *current);
    _dlpc_log(*current);
  }
}

void App::_dlpc_follow_connection() {
  // The commands still to go out, beside the status while there are any.
  const std::size_t waiting = dlpc->queued();
  if (waiting != shown_waiting_) {
    shown_waiting_ = waiting;
    interp_.call({lbl_dlpc_wait, "configure", "-text",
                  waiting ? fmt::format("待发送 {} 条", waiting) : std::string()});
  }
  const bool connected = dlpc->is_connected();
  if (connected == _dlpc_connected) return;
  _dlpc_connected = connected;
  interp_.call({btn_dlpc, "configure", "-text", connected ? "断开" : "连接"});
}

void App::_dlpc_log(const std::string& line, bool alert) {
  log_view_->add(line, alert);
}

void App::_dlpc_clear() {
  log_view_->clear();
}

}  // namespace app_gui
