#pragma once

// Images of the framework as GDK pixel buffers.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "framework/gtk/glib_ptr.hpp"
#include "framework/image.hpp"

namespace framework::gtk {

// A copy of the image; empty when its size and pixel bytes disagree.
ObjectRef<GdkPixbuf> pixbuf_of(const Image& image);

}  // namespace framework::gtk
