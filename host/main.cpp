/*
 * Passes the command line to host::run and returns its exit code.
 */
#include "host_core.h"

int main(int argc, char** argv)
{
    return host::run(argc, argv);
}
