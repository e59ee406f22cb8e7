// The light-engine column's side of the link: the events the poll hands
// over (status, replies, the log) and the commands the cards send.
#include <fmt/format.h>

#include "support/text/text.h"
#include "support/text/text_file.h"
#include "vextrel/app_gui/light_engine_column.h"
#include "vextrel/app_gui/light_engine_text.h"
#include "vextrel/dlpc/board_replies.h"

namespace app_gui {

// Takes one event through a fixed order: first the status label or read-outs, then the event's own
// log line, then the power card. Lines logged by show_reply therefore stand above the reply's own,
// and those of the power card below it.
void LightEngineColumn::handle(const dlpc::LinkEvent& event) {
  const auto* reply = std::get_if<dlpc::Received>(&event);
  if (const auto* status = std::get_if<dlpc::Status>(&event)) {
    show_status(*status);
  } else if (reply) {
    show_reply(*reply);
  } else if (const auto* sent = std::get_if<dlpc::Sent>(&event)) {
    // A command sent after the refusal went out: the refusal is over.
    if (status_shows_refusal_ && sent->id > refused_after_id_ && link_.is_connected() &&
        !connected_text_.empty()) {
      // With 7 as the newest number when the refusal came, command 7 going out late leaves the
      // refusal standing, and command 8 ends it.
      status_shows_refusal_ = false;
      interp_.call(
          {widgets_.status, "configure", "-text", connected_text_, "-foreground", STATUS_OK});
    }
  } else if (const auto* lost = std::get_if<dlpc::NoReply>(&event)) {
    // Most commands are no temperature query; erasing a number that is not in the map does
    // nothing.
    temperature_queries_.erase(lost->id);
  }
  add_log(dlpc::text_of(event), dlpc::is_alert(event));
  // The self-test's own lines follow the frame's.
  if (reply && reply->answers) power_->on_reply(reply->answers->id, reply->frame);
  if (const auto* lost = std::get_if<dlpc::NoReply>(&event)) power_->on_no_reply(lost->id);
}

void LightEngineColumn::show_status(const dlpc::Status& status) {
  using Kind = dlpc::Status::Kind;
  const std::string text = dlpc::text_of(status);
  if (status.kind == Kind::kConnected) {
    // Kept so that handle can put it back after a refusal. It outlives the connection, which is
    // why handle also asks the link whether it is still connected.
    connected_text_ = text;
    forget_board();
  }
  // Set anew by each status, so one of another kind also ends a refusal raised by the panel
  // itself.
  status_shows_refusal_ = status.kind == Kind::kInvalid || status.kind == Kind::kQueueFull ||
                          status.kind == Kind::kNotConnected;
  interp_.call({widgets_.status, "configure", "-text", text, "-foreground",
                status.kind == Kind::kConnected ? STATUS_OK
                : status.is_trouble()           ? STATUS_WARN
                                                : STATUS_IDLE});
}

void LightEngineColumn::show_reply(const dlpc::Received& reply) {
  // A temperature fills the read-out of the query it answers; each
  // read-out's line goes into the log just before the reply's own.
  if (reply.answers) {
    if (const auto query = temperature_queries_.find(reply.answers->id);
        query != temperature_queries_.end()) {
      // Taken out before the erase, which destroys the map's string.
      const std::string which = std::move(query->second);
      // Erased before the reply is parsed: a reply without a temperature still settles the query,
      // and its read-out keeps the old value.
      temperature_queries_.erase(query);
      if (const auto value = dlpc::temperature_of(reply.frame)) {
        const std::string text = which + ": " + *value + "°C";
        interp_.set_var(which == "DMD" ? kDmdVar : kLampVar, text);
        add_log(text);
      }
    }
  }
  // Tried for each reply, also one paired with no command, as the current has no query on record.
  if (const auto current = dlpc::current_of(reply.frame)) {
    interp_.set_var(kCurrentVar, *current);
    add_log(*current);
  }
}

void LightEngineColumn::forget_board() {
  interp_.set_var(kDmdVar, "DMD: —");
  interp_.set_var(kLampVar, "LAMP: —");
  interp_.set_var(kCurrentVar, "电流: —");
  power_->forget_board();
}

void LightEngineColumn::end_batch() {
  log_view_->end_batch();
  // The commands still to go out, beside the status while there are any.
  const std::size_t waiting = link_.queued();
  // This runs after each poll, so the label is touched only when the number has changed.
  if (waiting != shown_waiting_) {
    shown_waiting_ = waiting;
    interp_.call({widgets_.waiting, "configure", "-text",
                  waiting ? fmt::format("待发送 {} 条", waiting) : std::string()});
  }
  const bool connected = link_.is_connected();
  // Whatever has to happen in each batch belongs above this return; below it runs only when the
  // connection has changed.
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
  // No path means nothing was chosen, and nothing is written or reported.
  if (!path) return;
  try {
    support::write_text_file(*path, log_view_->text());
  } catch (const std::exception& e) {
    shell_.message(BoxKind::kError, "保存日志失败", e.what());
  }
}

bool LightEngineColumn::ready() {
  // More than a test: without a connection it also puts the refusal into the status label, so call
  // it only when the user is about to send.
  if (link_.is_connected()) return true;
  refuse("未连接串口");
  return false;
}

std::optional<std::uint64_t> LightEngineColumn::send(
    const std::string& command, std::optional<std::chrono::milliseconds> reply_wait) {
  const auto id = link_.send(command, reply_wait);
  if (id) {
    last_sent_id_ = *id;
  } else {
    // The mark is taken at the moment of refusal, not when a status about it is shown. If 7 was
    // the newest number and 8 is accepted before that status arrives, 8 still counts as sent after
    // the refusal.
    refused_after_id_ = last_sent_id_;
  }
  return id;
}

void LightEngineColumn::stop() {
  power_->stop();
  // A port re-read still waiting on its timer would otherwise run after the stop and call into the
  // widgets.
  follow_later_.cancel();
}

}  // namespace app_gui
