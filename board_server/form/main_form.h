// The form description of the main window: layout, captions, defaults and
// event bindings.
#pragma once

#include "platform/form.h"

// The whole form, built once on first use.
const platform::FormDescription& main_form();

// The event bindings of the form (bindings.cpp).
std::vector<platform::EventBinding> main_form_bindings();
