#ifndef SCRIPTENGINEENVIRONMENT_H
#define SCRIPTENGINEENVIRONMENT_H

// Sets up the script engine that runs the scripted tag libraries of exporter folders; must run
// before the process makes its first script engine (main, and every test that publishes).
void prepareScriptEngineEnvironment();

#endif
