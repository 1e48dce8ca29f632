#pragma once

class QWidget;

namespace kobelin {

// Shows a top-level window and makes the title the window system shows exactly its
// windowTitle(): on X11 the toolkit would otherwise show its program name for an empty title.
void show_with_exact_title(QWidget& window);

}  // namespace kobelin
