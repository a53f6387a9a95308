/*
 * Sits between the program and the real interface: events pass through to the page first and then
 * to the sink, while dialog methods take their answers from a first-in, first-out queue. One mutex
 * guards both the sink and the queue.
 */
#include "app/command_bridge/bridged_ui.h"

namespace tessaravine::app {

void BridgedUi::set_event_sink(EventSink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

void BridgedUi::queue_dialog_answers(const std::vector<std::optional<std::string>>& answers) {
  std::lock_guard lock(mutex_);
  answers_.insert(answers_.end(), answers.begin(), answers.end());
}

void BridgedUi::deliver_event(const std::string& name, const std::string& payload_json) {
  inner_->deliver_event(name, payload_json);
  // Under the lock, so clients get events in the order they were emitted.
  std::lock_guard lock(mutex_);
  // Runs with the mutex held, so a sink that calls set_event_sink(), queue_dialog_answers() or a
  // dialog method on this object would deadlock.
  if (sink_) sink_(name, payload_json);
}

std::optional<std::string> BridgedUi::next_answer() {
  std::lock_guard lock(mutex_);
  // The caller cannot tell an empty queue from a queued nullopt.
  if (answers_.empty()) return std::nullopt;
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

std::optional<std::string> BridgedUi::open_file_dialog(const std::string&, const std::vector<FileFilter>&) {
  return next_answer();
}

std::optional<std::string> BridgedUi::save_file_dialog(const std::string&, const std::string&,
                                                       const std::vector<FileFilter>&) {
  return next_answer();
}

std::optional<std::string> BridgedUi::open_folder_dialog(const std::string&) { return next_answer(); }

}  // namespace tessaravine::app
