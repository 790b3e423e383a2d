#include "mission/briefing_reveal.hpp"

#include "mission/game_manager.hpp"
#include "platform/ui.hpp"

namespace lw {

void TypeWriterEffect::on_start() { start_routine(RevealText(), "RevealText"); }

Routine TypeWriterEffect::RevealText() {
  // The length is read on every pass: a tool may change fullText while the reveal runs.
  for (size_t i = 0; i < fullText.size(); ++i) {
    currentText.assign(fullText, 0, i);
    object().require<Text>().text = currentText;
    co_await wait_seconds(delay);
  }
  GameManagerScript::GameScriptInstance->OkButton->set_active(true);
}

void TypeWriterEffect::describe(TypeBuilder<TypeWriterEffect>& t) {
  t.field("delay", &TypeWriterEffect::delay)
      .field("fullText", &TypeWriterEffect::fullText)
      .internal("currentText", &TypeWriterEffect::currentText);
}

}  // namespace lw
