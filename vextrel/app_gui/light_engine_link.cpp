// The light-engine column's side of the link: the events the poll hands
// over (status, replies, the log) and the commands the cards send.
#include <fmt/format.h>

#include "support/text/text.h"
#include "support/text/text_file.h"
#include "vextrel/app_gui/light_engine_column.h"
#include "vextrel/app_gui/light_engine_text.h"

namespace app_gui {

void LightEngineColumn::handle(const dlpc::LinkEvent& event) {
  if (const auto* status = std::get_if<dlpc::Status>(&event)) {
    const auto kind = status->kind;
    interp_.call({widgets_.status, "configure", "-text", dlpc::text_of(*status), "-foreground",
                  kind == dlpc::Status::Kind::kConnected ? STATUS_OK
                  : status->is_trouble()                 ? STATUS_WARN
                                                         : STATUS_IDLE});
  } else if (const auto* reply = std::get_if<dlpc::Received>(&event)) {
    show_reply(reply->frame);
  }
  add_log(dlpc::text_of(event), dlpc::is_alert(event));
  if (const auto* reply = std::get_if<dlpc::Received>(&event); reply && power_->testing()) {
    power_->on_reply(reply->frame);
  }
}

void LightEngineColumn::show_reply(const dlpc::Frame& frame) {
  // Replies are matched to temperature queries by order alone: a reply of
  // another form leaves the label pending for the next temperature reply.
  // Each read-out's line goes into the log just before the reply's own.
  if (const auto value = temperature_of(frame); value && !temperature_queries_.empty()) {
    const std::string which = std::move(temperature_queries_.front());
    temperature_queries_.pop_front();
    const std::string text = which + ": " + *value + "°C";
    interp_.set_var(which == "DMD" ? kDmdVar : kLampVar, text);
    add_log(text);
  }
  if (const auto current = current_of(frame)) {
    interp_.set_var(kCurrentVar, *current);
    add_log(*current);
  }
}

void LightEngineColumn::end_batch() {
  log_view_->end_batch();
  // The commands still to go out, beside the status while there are any.
  const std::size_t waiting = link_.queued();
  if (waiting != shown_waiting_) {
    shown_waiting_ = waiting;
    interp_.call({widgets_.waiting, "configure", "-text",
                  waiting ? fmt::format("待发送 {} 条", waiting) : std::string()});
  }
  const bool connected = link_.is_connected();
  if (connected == shown_connected_) return;
  shown_connected_ = connected;
  interp_.call({widgets_.connect, "configure", "-text", connected ? "断开" : "连接"});
}

void LightEngineColumn::add_log(const std::string& line, bool alert) {
  log_view_->add(line, alert);
}

void LightEngineColumn::clear_log() {
  log_view_->clear();
}

void LightEngineColumn::save_log() {
  const auto path = choose_save_file_(
      ".", "保存日志", {{"文本文件", "*.txt"}, {"所有文件", "*.*"}},
      fmt::format("vextrel-log-{}.txt", support::local_time_text("%Y%m%d-%H%M%S")));
  if (!path) return;
  try {
    support::write_text_file(*path, log_view_->text());
  } catch (const std::exception& e) {
    shell_.message(BoxKind::kError, "保存日志失败", e.what());
  }
}

bool LightEngineColumn::ready() {
  if (link_.is_connected()) return true;
  refuse("未连接串口");
  return false;
}

void LightEngineColumn::send(const std::string& command) {
  link_.send(command);
}

void LightEngineColumn::stop() {
  power_->stop();
  follow_later_.cancel();
}

}  // namespace app_gui
