/*
 * Hands the process arguments to run_app and returns its exit code.
 */
#include "shell/run_app.h"

int main(int argc, char** argv) { return quorin::shell::run_app(argc, argv); }
