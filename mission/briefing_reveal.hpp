#pragma once
// TypeWriterEffect: reveals fullText on its own object's Text label one 16-bit unit per delay
// of game time, never writing the final unit (a shown prefix may end inside a surrogate pair),
// then shows the mission manager's OkButton. The routine ends for good when the object stops
// being active in the scene.

#include <string>

#include "platform/runtime.hpp"

namespace lw {

class TypeWriterEffect : public Component {
  LW_COMPONENT(TypeWriterEffect)
 public:
  float delay = 10.f;
  std::u16string fullText;
  std::u16string currentText;  // internal

  void on_start() override;

  static void describe(TypeBuilder<TypeWriterEffect>& t);

 private:
  Routine RevealText();
};

}  // namespace lw
