// app_title.cpp -- the title sequence and the "not yet supported" notice.
#include "app/app_title.h"

// NOT YET: the title sequence and the notice.
void app_show_title() {}
void app_draw_title_logo(int, int) {}
void app_show_not_supported(int, int) {}
