#ifndef SCRIPTENGINEENVIRONMENT_H
#define SCRIPTENGINEENVIRONMENT_H

// Sets up the script engine that runs the scripted tag libraries of exporter folders; must run
// before the process makes its first script engine (main, and every test that publishes).
//
// The template engine throws its errors as C++ exceptions from inside scripted tags, through
// the script engine's frames. Frames the script engine has compiled to machine code cannot be
// unwound (the program aborts), so the script engine only interprets. Scripted block tags nest
// through the script engine, where the publisher's scan cannot count them; the script engine
// refuses calls nested deeper than the publisher's bound on tag nesting.
void prepareScriptEngineEnvironment();

#endif
