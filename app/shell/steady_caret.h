// The text caret of every view holds still. WebKit blinks it for as long as a field has the
// focus (it ignores GTK's blink timeout), and each blink repaints the view, which keeps an idle
// window's web process awake; with GTK's blinking switched off WebKit redraws the caret on every
// frame instead. So blinking stays on with the longest period GTK takes (about 25 days): the
// caret shows steadily. Main thread only.
#pragma once

typedef struct _GtkSettings GtkSettings;

namespace zanvel::shell {

void hold_caret_steady(GtkSettings* settings);

}  // namespace zanvel::shell
