#ifndef SCRIPTENGINEENVIRONMENT_H
#define SCRIPTENGINEENVIRONMENT_H

// Sets up the script engine that runs the scripted tag libraries of exporter folders; the
// renderer calls it before it makes its first script engine.
void prepareScriptEngineEnvironment();

#endif
