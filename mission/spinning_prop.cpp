#include "mission/spinning_prop.hpp"

namespace lw {

void fanRouting::on_update() { object().rotate_world(kWorldUp, RouterSpeed * runtime().delta_time()); }

void fanRouting::describe(TypeBuilder<fanRouting>& t) { t.field("RouterSpeed", &fanRouting::RouterSpeed); }

}  // namespace lw
