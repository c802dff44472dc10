#ifndef RENDERERPROGRAM_H
#define RENDERERPROGRAM_H

// The rendering process's entry: reads one publish from standard input (the frames of
// RenderProtocol), renders it with the template engine and answers on standard output, then
// ends. The editor starts it for every publish under limits of its own (see RenderProcess); what
// it cannot answer, a crash or a limit, the editor learns from how it ended.
int runRenderer(int argc, char **argv);

#endif
