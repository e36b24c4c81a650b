/*
 * Loads the main window from its spec and remembers it for main_window(). Then it binds each
 * catalogue button, the action operations, the created event and closing.
 */
#include "app/main_window.h"

#include "app/catalogue.h"
#include "app/map_pack_operations.h"
#include "app/startup.h"
#include "platform/ui/runtime.h"

using platform::ui::Form;

namespace {

Form* loaded_main_window = nullptr;

}  // namespace

Form& load_main_window() {
  Form& form = platform::ui::load_form(main_window_spec());
  loaded_main_window = &form;
  for (const MapEntry& entry : map_catalogue()) {
    if (&entry == &official_map_entry()) {
      form.on_click(entry.button, SelectOfficialMap);
    } else {
      // Capturing by reference works because the catalogue is a function-local static that lives
      // until the program ends.
      form.on_click(entry.button, [&entry] { SelectMapPack(entry); });
    }
  }
  bind_map_pack_operations(form);
  form.on_created(OnMainWindowCreated);
  form.on_can_close([] {
    OnMainWindowClosing();
    return true;
  });
  return form;
}

// Valid only after load_main_window has run; before that the pointer is null.
Form& main_window() { return *loaded_main_window; }
