#include "platform/ui/view_backend.h"

// No window view on Windows yet: the runtime serves the form model alone, which is all that the
// engine and the command-line client need.
namespace platform::ui::view {

bool display_available() { return false; }
void init() {}
std::unique_ptr<FormView> make_view(Form&) { return nullptr; }
void wake(void (*)()) {}
void arm_timer(double, void (*)()) {}
void wait(double) {}
void check() {}
void flush() {}
void message_box(std::string_view, std::string_view) {}

}  // namespace platform::ui::view
