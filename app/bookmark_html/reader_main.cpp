// The bookmark file reader: the app starts it for each file outside the
// shape browsers write and reads what it sends back (reader_process.h).
// It is not meant to be run by hand.

#include "app/bookmark_html/reader_process.h"

int main() { return tessaravine::app::html::run_reader_program(); }
