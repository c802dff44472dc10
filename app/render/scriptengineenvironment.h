#ifndef SCRIPTENGINEENVIRONMENT_H
#define SCRIPTENGINEENVIRONMENT_H

// Sets up the script engine that runs the scripted tag libraries of exporter folders; the
// renderer calls it before it makes its first script engine.
//
// The template engine throws its errors as C++ exceptions from inside scripted tags, through
// the script engine's frames. Frames the script engine has compiled to machine code cannot be
// unwound (the process aborts), so the script engine only interprets. The script engine refuses
// calls nested deeper than the loader's bound on tag nesting, with an error of its own.
void prepareScriptEngineEnvironment();

#endif
