/*
 * Hands the process's arguments to process_entry and returns its result as the exit code.
 */
#include "app/shell/app.h"

int main(int argc, char** argv) { return tessaravine::app::process_entry(argc, argv); }
