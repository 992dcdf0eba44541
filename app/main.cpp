// main.cpp -- program entry: the host layer takes its own options, then the
// editor's start-up sequence runs (app/app_main.cpp).
#include "app/app.h"
#include "platform/host.h"

int main(int argc, char** argv) {
    host_start(argc, argv);
    app_main(argc, argv);
}
