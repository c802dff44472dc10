/*
 * Runs the renderer as its own process, whose exit status is runRenderer's result.
 */
#include "rendererprogram.h"

int main(int argc, char *argv[])
{
    return runRenderer(argc, argv);
}
